/*
 * Decodes a whole page and scales each axis by the ratio of box to band. Bytes that are no picture
 * still give a page that answers isFor() for its request, with a null image.
 */
#include "display/ScaledPage.h"

#include "display/NightPicture.h"
#include "display/SmoothScaling.h"

#include <cmath>

ScaledPage ScaledPage::decode(const ScaleRequest& request) {
    ScaledPage page{request.file, request.band, request.box, {}, {}, request.night};
    QImage whole = PagePicture::decodeWhole(request.file.bytes);
    if (!whole.isNull()) {
        page.pictureSize = whole.size();
        const QSize size = scaledSize(whole.size(), request.band, request.box);
        page.image = request.night ? NightPicture::scaled(std::move(whole), size)
                                   : smoothlyScaled(whole, size);
    }
    return page;
}

QSize ScaledPage::scaledSize(QSize picture, QSize band, QSize box) {
    return {scaledLength(picture.width(), box.width(), band.width()),
            scaledLength(picture.height(), box.height(), band.height())};
}

int ScaledPage::scaledLength(int length, int to, int from) {
    // Multiplied in double, so a large product cannot overflow; `from` must not be zero. 1240
    // pixels with a band of 900 in a box of 1000 give 1377.8, rounded to 1378.
    return static_cast<int>(std::lround(static_cast<double>(length) * to / from));
}
