/*
 * Draws a page region from one of two caches: the whole page already scaled, or just the region at
 * its own size. source() picks between them for both paint() and render(), decoding only when
 * neither fits, and gives back a pointer into the cache, to be used before either cache changes.
 * keepWholePage() fills the first cache and drops the second.
 */
#include "pages/PageDisplay.h"

#include <QPainter>
#include <cmath>

namespace {

int scaled(int length, int to, int from) {
    return static_cast<int>(std::lround(static_cast<double>(length) * to / from));
}

}  // namespace

void PageDisplay::clear() {
    // The cached images stay, so showing the same page again needs no new decoding.
    content_.reset();
}

void PageDisplay::show(const PageRegion& region) {
    content_ = region;
}

bool PageDisplay::paint(QPainter& painter, QSize box) {
    const std::optional<Source> from = source(box);
    if (!from) {
        return false;
    }
    // A region decoded by itself is stretched the quickest way: it is on
    // screen only until the whole page, smoothly scaled, is kept.
    painter.drawImage(QRect(QPoint(0, 0), box), *from->image, from->rect);
    return true;
}

QImage PageDisplay::render(QSize box) {
    QImage image(box, QImage::Format_RGB32);
    QPainter painter(&image);
    return paint(painter, box) ? image : QImage();
}

std::optional<PageDisplay::Source> PageDisplay::source(QSize box) {
    if (!content_ || box.isEmpty()) {
        return std::nullopt;
    }
    if (content_->isWholePicture()) {
        // Decoding the region is decoding the page: keep it at once.
        keepWholePage(box);
    }
    if (keeps(*content_, box)) {
        // A null image records that this page did not decode, so the file is not read again until
        // its stamp or the scaled size changes.
        if (kept_->image.isNull()) {
            return std::nullopt;
        }
        // The region's corner moves by the factor the page was scaled with: y 700 with a 700-row
        // region and a 350-row box gives 350.
        const QPoint topLeft(scaled(content_->rect.x(), box.width(), content_->rect.width()),
                             scaled(content_->rect.y(), box.height(), content_->rect.height()));
        return Source{&kept_->image, QRect(topLeft, box)};
    }
    // A failed decode is kept too, so repainting does not repeat it.
    if (!decoded_ || decoded_->region != *content_) {
        decoded_ = DecodedRegion{*content_, PagePicture::decode(*content_)};
    }
    if (decoded_->image.isNull()) {
        return std::nullopt;
    }
    return Source{&decoded_->image, decoded_->image.rect()};
}

bool PageDisplay::wantsWholePage(QSize box) const {
    return content_ && !box.isEmpty() && !keeps(*content_, box);
}

void PageDisplay::keepWholePage(QSize box) {
    if (!wantsWholePage(box)) {
        return;
    }
    const PageRegion page = content_->wholePicture();
    const QSize size = scaledPageSize(*content_, box);
    const QImage image = PagePicture::decode(page);
    kept_ = ScaledPage{page.file, size,
                       image.isNull()
                           ? QImage()
                           : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
    decoded_.reset();
}

QSize PageDisplay::scaledPageSize(const PageRegion& region, QSize box) {
    return {scaled(region.pictureSize.width(), box.width(), region.rect.width()),
            scaled(region.pictureSize.height(), box.height(), region.rect.height())};
}

bool PageDisplay::keeps(const PageRegion& region, QSize box) const {
    return kept_ && kept_->file == region.file && kept_->size == scaledPageSize(region, box);
}
