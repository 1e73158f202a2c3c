/*
 * Fills the one shared state in two steps: first the chosen book's row, then the constants and
 * what is derived from its title.
 */
#include "app/AppState.h"

#include "app/Installation.h"
#include "library/BookEntry.h"

#include "PaginoraVersion.h"

AppState& appState() {
    static AppState state;
    return state;
}

void SetCurrentBook(const BookEntry& book) {
    AppState& s = appState();
    s.BookCode = book.BookCode;
    s.BookTitle = book.Title;
    s.OpeningPages = book.OpeningPages;
    s.PageCount = book.PageCount;
    s.FileStem = book.FileStem;
}

void InitAppState() {
    AppState& s = appState();
    s.Subtitle = QStringLiteral("romanzo di Morvani");
    s.ViewHeight = 700;
    s.ViewWidth = 1240;
    s.VersionText = QString::fromLatin1(kPaginoraVersion);
    // The look-up goes by BookTitle, so SetCurrentBook has to run before; without a match
    // RemoteFolder keeps its earlier value.
    if (const auto folder = Installation::remoteFolderFor(s.BookTitle)) {
        s.RemoteFolder = *folder;
    }
}

void InitAppTexts() {
    InitAppState();
    AppState& s = appState();
    s.MessageTitle = s.BookTitle + QStringLiteral(": aiuto in linea");
}
