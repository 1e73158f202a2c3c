#include "display/ScaledPage.h"

#include "display/PictureBound.h"
#include "display/SmoothScaling.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

namespace {

int scaled(int length, int to, int from) {
    return static_cast<int>(std::lround(static_cast<double>(length) * to / from));
}

}  // namespace

ScaledPage ScaledPage::decode(const ScaleRequest& request) {
    ScaledPage page{request.file, request.band, request.box, {}, {}};
    QBuffer buffer;
    buffer.setData(request.file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage whole = PictureBound::read(reader);
    if (!whole.isNull()) {
        page.pictureSize = whole.size();
        page.image = smoothlyScaled(whole, scaledSize(whole.size(), request.band, request.box));
    }
    return page;
}

QSize ScaledPage::scaledSize(QSize picture, QSize band, QSize box) {
    return {scaled(picture.width(), box.width(), band.width()),
            scaled(picture.height(), box.height(), band.height())};
}
