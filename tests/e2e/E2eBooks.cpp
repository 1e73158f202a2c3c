/*
 * Picks a catalogue row by its one-based number and builds page file names and request lines from
 * it.
 */
#include "E2eBooks.h"

#include "library/BookCatalogue.h"

namespace E2eBooks {

const BookEntry& row(int index) {
    return BookCatalogue::builtInRows()[static_cast<std::size_t>(index - 1)];
}

const BookEntry& book() {
    return row(kRow);
}

QString pageFile(const BookEntry& entry, int page) {
    return entry.FileStem + QLatin1Char(' ') + QString::number(page) + QStringLiteral(".jpg");
}

QString openingRequest(const BookEntry& entry, int page) {
    // arg() fills the lowest-numbered marker first, so %20 outlasts both calls and stays an
    // escaped blank.
    return QStringLiteral("GET /scr/primi/%1%20%2.jpg").arg(entry.FileStem).arg(page);
}

QString bookPageRequest(const BookEntry& entry, int page) {
    return QStringLiteral("GET /scr/%1/%2%20%3.jpg")
        .arg(entry.DefaultRemoteFolder, entry.BookCode)
        .arg(page);
}

}  // namespace E2eBooks
