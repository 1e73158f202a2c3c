#include "display/PageDisplay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

int scaled(int length, int to, int from) {
    return static_cast<int>(std::lround(static_cast<double>(length) * to / from));
}

// Draws `source` of `image` at (0, 0) one image pixel to one device pixel,
// whatever the device's ratio: a plain copy, never a scaling.
void drawDevicePixels(QPainter& painter, const QImage& image, const QRect& source) {
    const qreal ratio = painter.device()->devicePixelRatio();
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.drawImage(QPoint(0, 0), image, source);
    painter.restore();
}

}  // namespace

void PageDisplay::clear() {
    content_.reset();
    showsKeptPage_ = false;
}

void PageDisplay::show(const PageRegion& region) {
    content_ = region;
    showsKeptPage_ = false;
    const auto page = std::find_if(pages_.begin(), pages_.end(), [&](const ScaledPage& p) {
        return p.file.absolutePath == region.file.absolutePath && fits(p);
    });
    if (page == pages_.end()) {
        return;
    }
    if (!page->holds(region.file)) {
        // The file was written anew with other bytes.
        pages_.erase(page);
        return;
    }
    page->file = region.file;
    std::rotate(pages_.begin(), page, page + 1);
    showsKeptPage_ = true;
}

bool PageDisplay::paint(QPainter& painter, QSize box) {
    if (!content_ || box.isEmpty()) {
        return false;
    }
    const QSize deviceBox = deviceSize(box, painter.device()->devicePixelRatio());
    if (const ScaledPage* page = shownPage(deviceBox)) {
        if (page->image.isNull()) {
            return false;
        }
        const QRect& rect = content_->rect;
        const int top = std::min(scaled(rect.y(), deviceBox.height(), rect.height()),
                                 page->image.height() - deviceBox.height());
        const int left = std::min(scaled(rect.x(), deviceBox.width(), rect.width()),
                                  page->image.width() - deviceBox.width());
        drawDevicePixels(painter, page->image, QRect(QPoint(left, top), deviceBox));
        return true;
    }
    // A region decoded by itself is stretched the quickest way: it is on
    // screen only until its whole page, smoothly scaled, is kept.
    const QImage* region = decodedRegion(deviceBox);
    if (!region) {
        return false;
    }
    if (region->size() == deviceBox) {
        drawDevicePixels(painter, *region, region->rect());
    } else {
        painter.drawImage(QRect(QPoint(0, 0), box), *region);
    }
    return true;
}

QImage PageDisplay::render(QSize box, qreal ratio) {
    QImage image(deviceSize(box, ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    return paint(painter, box) ? image : QImage();
}

bool PageDisplay::isReady(QSize deviceBox) const {
    return !content_ || shownPage(deviceBox) || (decoded_ && decoded_->region == *content_);
}

void PageDisplay::keepRegion(const PageRegion& region, const QImage& image) {
    decoded_ = DecodedRegion{region, image};
    spareRegion_ = QImage();
}

std::optional<ScaleRequest> PageDisplay::missingPage(QSize deviceBox) const {
    if (!content_ || deviceBox.isEmpty() || shownPage(deviceBox)) {
        return std::nullopt;
    }
    return ScaleRequest{content_->file.absolutePath, content_->rect.size(), deviceBox,
                        content_->file};
}

bool PageDisplay::touch(const ScaleRequest& request) {
    const auto page = std::find_if(pages_.begin(), pages_.end(), [&](const ScaledPage& p) {
        return p.file.absolutePath == request.path && p.band == request.band &&
               p.box == request.box;
    });
    if (page == pages_.end()) {
        return false;
    }
    const auto first = showsKeptPage_ ? pages_.begin() + 1 : pages_.begin();
    if (page >= first) {
        std::rotate(first, page, page + 1);
    }
    return true;
}

bool PageDisplay::keep(ScaledPage page) {
    std::erase_if(pages_, [&](const ScaledPage& p) {
        return p.box != page.box ||
               (p.file.absolutePath == page.file.absolutePath && p.band == page.band);
    });
    showsKeptPage_ = showsKeptPage_ && !pages_.empty() && content_ &&
                     pages_.front().file.absolutePath == content_->file.absolutePath &&
                     fits(pages_.front());
    const bool shown = content_ && page.file.absolutePath == content_->file.absolutePath &&
                       page.band == content_->rect.size() && page.holds(content_->file);
    if (shown) {
        page.file = content_->file;
        pages_.insert(pages_.begin(), std::move(page));
        showsKeptPage_ = true;
    } else {
        pages_.insert(pages_.begin() + (showsKeptPage_ ? 1 : 0), std::move(page));
    }
    if (pages_.size() > static_cast<size_t>(kKeptPages)) {
        pages_.pop_back();
    }
    if (shown && decoded_) {
        // The region is drawn from the kept page from now on.
        spareRegion_ = std::move(decoded_->image);
        decoded_.reset();
    }
    return shown;
}

QSize PageDisplay::deviceSize(QSize box, qreal ratio) {
    return {static_cast<int>(std::lround(box.width() * ratio)),
            static_cast<int>(std::lround(box.height() * ratio))};
}

const ScaledPage* PageDisplay::shownPage(QSize deviceBox) const {
    if (!showsKeptPage_ || pages_.front().box != deviceBox) {
        return nullptr;
    }
    return &pages_.front();
}

bool PageDisplay::fits(const ScaledPage& page) const {
    return content_ && page.band == content_->rect.size();
}

const QImage* PageDisplay::decodedRegion(QSize deviceBox) {
    if (!decoded_ || decoded_->region != *content_) {
        decoded_ =
            DecodedRegion{*content_, PagePicture::decode(*content_, deviceBox, takeSpareRegion())};
    }
    return decoded_->image.isNull() ? nullptr : &decoded_->image;
}
