#pragma once

#include "library/BookEntry.h"

#include <array>
#include <span>

// The publisher's 31 books: 32 slots indexed 0 to 31, slot 0 never filled.
// The library window owns one and fills it every time it loads.
class BookCatalogue {
public:
    static constexpr int kSlots = 32;
    static constexpr int kBooks = 31;
    static constexpr int kBooksWithCover = 28;

    // Writes rows 1 to 31 in order.
    void Fill();

    // Row `index`; an index outside 0..31 throws std::out_of_range.
    const BookEntry& row(int index) const;

    // The built-in data, rows 1 to 31 in order.
    static std::span<const BookEntry> builtInRows();

private:
    std::array<BookEntry, kSlots> rows_{};
};
