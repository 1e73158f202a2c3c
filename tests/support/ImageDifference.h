#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

// The mean difference of two pictures' channels, 0 to 255; pictures of
// different sizes are as far apart as can be.
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 255.0;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

// The test's own reference for a picture stretched to fill a box: the whole
// source smoothly scaled to the box's pixels. A cropped or letterboxed
// picture, or one stretched at fewer pixels and blown up, is far from it.
inline QImage stretchedReference(const QImage& source, QSize shownPixels) {
    return source.scaled(shownPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
