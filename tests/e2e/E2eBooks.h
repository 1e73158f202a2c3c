#pragma once

#include "support/CataloguePages.h"

// The book the end-to-end runs open; its pages are named as in every test
// (CataloguePages).
namespace E2eBooks {

using CataloguePages::bookPageRequest;
using CataloguePages::openingBatch;
using CataloguePages::openingRequest;
using CataloguePages::pageFile;
using CataloguePages::row;

// The book the runs read: row 3, "Nebbia a Trieste", opening pages 0 to 18,
// pages 0 to 312.
inline constexpr int kRow = 3;

inline const BookEntry& book() {
    return row(kRow);
}

}  // namespace E2eBooks
