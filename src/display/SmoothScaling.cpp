#include "display/SmoothScaling.h"

#include "display/PictureBuffers.h"
#include "platform/ThreadPriority.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <latch>

namespace {

// Pictures of this many pixels or more are filtered in horizontal stripes, one
// per processor up to the threads allowed: a band for a maximized box is two
// million pixels on a 1080p screen, eight on a 4K one, and a turn waits for
// it. A default box's band, a fifth of a million, is not worth a thread.
constexpr qint64 kStripedPixels = 1'000'000;
// As nice as the page worker's own thread.
constexpr int kBackgroundNice = 5;

// The stripes' threads, a pool of their own so that Qt's global pool stays
// free for Qt's own painting; they wait idle between pictures.
QThreadPool& stripeThreads() {
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(kMostScalingThreads - 1);
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

int stripesFor(QSize size, int mostThreads) {
    if (static_cast<qint64>(size.width()) * size.height() < kStripedPixels) {
        return 1;
    }
    return std::clamp(QThread::idealThreadCount(), 1,
                      std::clamp(mostThreads, 1, kMostScalingThreads));
}

// Rows [top, bottom) of `to`, filtered out of the whole of `from`: each
// pixel is computed from the same place of `from` as when `to` is drawn whole.
void filterStripe(const QImage& from, uchar* toBits, QSize toSize, qsizetype bytesPerLine, int top,
                  int bottom) {
    QImage stripe(toBits + top * bytesPerLine, toSize.width(), bottom - top, bytesPerLine,
                  QImage::Format_RGB32);
    QPainter painter(&stripe);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, -top);
    painter.drawImage(QRect(QPoint(0, 0), toSize), from);
}

// Bilinear filtering of `from` into `to`, its stripes on as many threads:
// the calling thread draws the first one and waits for the others.
void filter(const QImage& from, QImage& to, int mostThreads) {
    const int stripes = stripesFor(to.size(), mostThreads);
    uchar* bits = to.bits();
    const qsizetype bytesPerLine = to.bytesPerLine();
    const auto rowOf = [&](int stripe) { return to.height() * stripe / stripes; };
    std::latch done(stripes - 1);
    for (int stripe = 1; stripe < stripes; ++stripe) {
        stripeThreads().start([&, stripe] {
            ThreadPriority::lowerCallingThread(kBackgroundNice);
            filterStripe(from, bits, to.size(), bytesPerLine, rowOf(stripe), rowOf(stripe + 1));
            done.count_down();
        });
    }
    filterStripe(from, bits, to.size(), bytesPerLine, 0, rowOf(1));
    done.wait();
}

}  // namespace

QImage smoothlyScaled(const QImage& picture, QSize size, int mostThreads) {
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    if (size == opaque.size()) {
        return opaque;
    }
    if (size.width() * 2 < opaque.width() || size.height() * 2 < opaque.height()) {
        return opaque.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage scaled = PictureBuffers::image(size, QImage::Format_RGB32);
    if (!scaled.isNull()) {
        filter(opaque, scaled, mostThreads);
    }
    return scaled;
}
