#pragma once

#include <QString>
#include <QtGlobal>

// One book of the catalogue. An empty number reads as 0.
struct BookEntry {
    QString Title;
    QString FileStem;  // the title without blanks and punctuation, accents kept
    QString BookCode;  // row number in three digits + seven letters and digits
    qint16 OpeningPages = 0;
    qint16 PageCount = 0;
    QString DefaultRemoteFolder;  // the folder the default `paginora.ini` names

    bool operator==(const BookEntry&) const = default;
};
