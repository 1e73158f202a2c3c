/*
 * Draws test pages whose rows can be told apart, and works out what a scaled cut of one should
 * look like. write() puts a page on disk and expected() reads such a file back and cuts it.
 * meanDifference() gives a distance, not a yes or no, since JPEG loss and scaling rule out exact
 * equality.
 */
#include "support/PageImages.h"

#include <QImageReader>
#include <algorithm>
#include <cstdlib>

namespace PageImages {

QImage make(QSize size, int variant) {
    QImage page(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int down = y * 255 / std::max(1, size.height() - 1);
        const int wave = std::abs(y % 256 - 128) * 2;
        // At y = 0 the wave is 128 * 2 = 256, which qRgb would cut to 0, hence the limit of 255;
        // at y = 128 it is 0.
        const QRgb colour = qRgb(down, std::min(wave, 255), variant == 0 ? 40 : 200);
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        std::fill(line, line + size.width(), colour);
    }
    return page;
}

bool write(const QString& path, QSize size, int variant) {
    return make(size, variant).save(path, "JPEG", 92);
}

double meanDifference(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        return 255.0;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            total += std::abs(qRed(p[column]) - qRed(q[column])) +
                     std::abs(qGreen(p[column]) - qGreen(q[column])) +
                     std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    return total / (3.0 * x.width() * x.height());
}

QImage expected(const QString& path, const QRect& rect, QSize box) {
    const QImage page = QImageReader(path).read();
    const double sx = static_cast<double>(box.width()) / rect.width();
    const double sy = static_cast<double>(box.height()) / rect.height();
    // For a rectangle 620 wide and a box 310 wide sx is 0.5, so a page of 1240 becomes 620 wide.
    // Neither side of the rectangle may be zero.
    const QImage scaled = page.scaled(qRound(page.width() * sx), qRound(page.height() * sy),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.copy(qRound(rect.x() * sx), qRound(rect.y() * sy), box.width(), box.height());
}

}  // namespace PageImages
