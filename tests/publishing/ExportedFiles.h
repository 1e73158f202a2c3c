#pragma once

// Looking at an exported site on disk.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "SiteContents.h"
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

// The built-in catalogue with every book that has pages cut short: the same
// titles, names, codes and folders (one with accented letters, "Città di
// vetro"), pages 0 to `lastPage`, the opening ones 0 to 2. Their pages are the
// first pages of the real books, byte for byte.
inline QList<BookEntry> smallBooks(int lastPage = 5) {
    QList<BookEntry> books = SiteContents::builtInBooks();
    for (BookEntry& book : books) {
        if (book.PageCount > 0) {
            book.OpeningPages = 2;
            book.PageCount = static_cast<qint16>(lastPage);
        }
    }
    return books;
}

// The files an export of `rows` of `books` must hold, and nothing else.
inline QStringList expectedFiles(const QList<int>& rows,
                                 const QList<BookEntry>& books = SiteContents::builtInBooks()) {
    QStringList files{QStringLiteral("index.html"), QStringLiteral("compralibri.html")};
    for (const int row : rows) {
        const BookEntry& book = books.at(row - 1);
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
