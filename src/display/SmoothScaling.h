#pragma once

#include <QImage>
#include <QSize>

// A picture smoothly scaled to `size`, in QImage::Format_RGB32: by bilinear
// filtering, or by averaging areas where a side shrinks to less than half (the
// four pixels bilinear filtering takes would then leave others out). Both are
// Qt's smooth transformations; filtering costs a fraction of averaging. A
// picture with transparency is first made opaque, as Format_RGB32 keeps it.
// Large pictures are filtered on up to `mostThreads` threads at once, the
// calling one and a pool of their own. Safe on any thread. A null image for a
// null picture or an empty size.
inline constexpr int kMostScalingThreads = 4;
QImage smoothlyScaled(const QImage& picture, QSize size, int mostThreads = kMostScalingThreads);
