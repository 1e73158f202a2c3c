#pragma once

#include "library/BookCatalogue.h"

#include <QString>
#include <QStringList>

// The catalogue's books as the tests name their pages: in the page folder and
// in the site's request log.
namespace CataloguePages {

// Catalogue row `index`, 1 to 31.
inline const BookEntry& row(int index) {
    return BookCatalogue::builtInRows()[static_cast<std::size_t>(index - 1)];
}

// "NebbiaaTrieste 12.jpg"
inline QString pageFile(const BookEntry& book, int page) {
    return book.FileStem + QLatin1Char(' ') + QString::number(page) + QStringLiteral(".jpg");
}

// Requests as the site logs them, the blank percent-encoded:
// "GET /scr/primi/NebbiaaTrieste%2012.jpg", "GET /scr/libro03/003DHQD3DQ%2019.jpg".
inline QString openingRequest(const BookEntry& book, int page) {
    return QStringLiteral("GET /scr/primi/%1%20%2.jpg").arg(book.FileStem).arg(page);
}
inline QString bookPageRequest(const BookEntry& book, int page) {
    return QStringLiteral("GET /scr/%1/%2%20%3.jpg")
        .arg(book.DefaultRemoteFolder, book.BookCode)
        .arg(page);
}

// The requests for opening pages 0 to `last`, in order, as the site logs them.
inline QStringList openingRequests(const BookEntry& book, int last) {
    QStringList requests;
    for (int page = 0; page <= last; ++page) {
        requests << openingRequest(book, page);
    }
    return requests;
}

// The whole opening batch: pages 0 to OpeningPages.
inline QStringList openingBatch(const BookEntry& book) {
    return openingRequests(book, book.OpeningPages);
}

}  // namespace CataloguePages
