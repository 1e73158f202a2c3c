#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// Page pictures for tests. Every row has its own colour (red grows down the
// page, green rises and falls every 256 rows), so a band cut at the wrong
// offset differs clearly from the right one; `variant` sets the blue.
namespace PageImages {

inline constexpr QSize kPageSize{1240, 1754};

QImage make(QSize size = kPageSize, int variant = 0);
// Writes a page as a JPEG file; false when it cannot.
bool write(const QString& path, QSize size = kPageSize, int variant = 0);

// Mean absolute difference per colour channel, 0 to 255; 255 when the sizes
// differ or either image is null.
double meanDifference(const QImage& a, const QImage& b);

// What a box of `box` pixels must show for `rect` of the picture in `path`:
// the picture decoded whole and scaled by the box's size over the
// rectangle's, then the rectangle cut out of it at that scale.
QImage expected(const QString& path, const QRect& rect, QSize box);

}  // namespace PageImages
