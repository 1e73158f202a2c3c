#pragma once

#include "PaginoraVersion.h"

#include <QString>
#include <QtGlobal>

// The values that the windows share: the current book, the size of the page
// band and the texts of the title screen and of message boxes. An empty value
// reads as "" for texts and as 0 for numbers. The initial values here are the
// constants that InitAppState writes again.
struct AppState {
    QString BookTitle;
    QString FileStem;
    QString BookCode;
    qint16 OpeningPages = 0;
    qint16 PageCount = 0;
    QString RemoteFolder;
    qint16 ViewWidth = 1240;
    qint16 ViewHeight = 700;
    QString MessageTitle;
    QString Subtitle = QStringLiteral("romanzo di Morvani");
    QString VersionText = QString::fromLatin1(kPaginoraVersion);
};

struct BookEntry;

// The one process-wide instance.
AppState& appState();

// Makes a catalogue row the current book: copies its title, file stem, code
// and page numbers. The remote folder is left to InitAppState.
void SetCurrentBook(const BookEntry& book);

// Rewrites the constant part of the state and looks up the current book's
// remote folder in the installation values; a failed look-up is ignored.
void InitAppState();

// InitAppState, then the texts that depend on the current book.
void InitAppTexts();
