#pragma once

#include "library/BookEntry.h"

#include <QString>

// The books the end-to-end runs open, and the names their pages have in the
// page folder and in the site's request log.
namespace E2eBooks {

// The book the runs read: row 3, "Nebbia a Trieste", opening pages 0 to 18,
// pages 0 to 312.
inline constexpr int kRow = 3;

// Catalogue row `index`, 1 to 31.
const BookEntry& row(int index);
const BookEntry& book();

// "NebbiaaTrieste 12.jpg"
QString pageFile(const BookEntry& entry, int page);

// Requests as the site logs them, the blank percent-encoded:
// "GET /scr/primi/NebbiaaTrieste%2012.jpg", "GET /scr/libro03/003DHQD3DQ%2019.jpg".
QString openingRequest(const BookEntry& entry, int page);
QString bookPageRequest(const BookEntry& entry, int page);

}  // namespace E2eBooks
