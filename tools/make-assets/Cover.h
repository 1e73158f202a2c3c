#pragma once

#include <QImage>
#include <QString>

// The cover of catalogue row `row` (1 to 28): the book's title, the author and
// the publisher's mark over a picture of its own. Each book has its own size,
// 297 to 417 pixels wide and 411 to 620 high.
QImage drawCover(int row, const QString& title);

inline constexpr int kCoverCount = 28;
