#pragma once

// Looking at an exported site on disk.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "library/BookCatalogue.h"
#include "support/TestFiles.h"

namespace ExportedFiles {

using TestFiles::read;

// The hrefs of a web page.
inline QStringList links(const QByteArray& html) {
    static const QRegularExpression kHref(QStringLiteral("href=\"([^\"]+)\""));
    QStringList found;
    for (auto it = kHref.globalMatch(QString::fromUtf8(html)); it.hasNext();) {
        found << it.next().captured(1);
    }
    return found;
}

// Every file under `folder`, by its path relative to it, sorted.
inline QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// What a folder holds, hidden entries included.
inline QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline const BookEntry& bookOf(int row) {
    return BookCatalogue::builtInRows()[static_cast<std::size_t>(row - 1)];
}

// The files an export of `rows` must hold, and nothing else.
inline QStringList expectedFiles(const QList<int>& rows) {
    QStringList files{QStringLiteral("index.html"), QStringLiteral("compralibri.html")};
    for (const int row : rows) {
        const BookEntry& book = bookOf(row);
        for (int n = 0; n <= book.OpeningPages; ++n) {
            files << QStringLiteral("scr/primi/%1 %2.jpg").arg(book.FileStem).arg(n);
        }
        for (int n = 0; n <= book.PageCount; ++n) {
            files << QStringLiteral("scr/%1/%2 %3.jpg")
                         .arg(book.DefaultRemoteFolder, book.BookCode)
                         .arg(n);
        }
    }
    files.sort();
    return files;
}

}  // namespace ExportedFiles
