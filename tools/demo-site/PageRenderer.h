#pragma once

#include "library/BookEntry.h"

#include <QByteArray>

// One page of a novel as the publisher's site serves it: a 1240 × 1754 JPEG
// with the running title, paragraphs of text and the page number; page 0 is the
// title page. The same book and page always give the same bytes. Safe to call
// from any thread once a QGuiApplication exists (fonts).
inline constexpr int kPageWidth = 1240;
inline constexpr int kPageHeight = 1754;

QByteArray RenderPageJpeg(const BookEntry& book, int page);
