/*
 * Picks the picture the box draws: a part of a kept page, else the decoded band, else the picture
 * painted last. show() sets the content and looks for its page; missingBand() and missingPage()
 * name what is still to be decoded, and keepBand() and keep() take the results. showsKeptPage_ may
 * be true only while the first of pages_ is the content's page, so whatever reorders or erases
 * pages must preserve that.
 */
#include "display/PageDisplay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Draws `source` of `image` at (0, 0) one image pixel to one device pixel,
// whatever the device's ratio: a plain copy, never a scaling.
void drawDevicePixels(QPainter& painter, const QImage& image, const QRect& source) {
    const qreal ratio = painter.device()->devicePixelRatio();
    painter.save();
    // Undoes the painter's own scaling: at ratio 2 a logical unit is two device pixels, and the
    // factor 0.5 brings it back to one.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.drawImage(QPoint(0, 0), image, source);
    painter.restore();
}

}  // namespace

// The kept pages stay for a later show(); the picture painted last goes at the next paint()
// without content.
void PageDisplay::clear() {
    content_.reset();
    showsKeptPage_ = false;
    paintedContent_ = false;
}

void PageDisplay::show(const PageRegion& region) {
    content_ = region;
    showsKeptPage_ = false;
    paintedContent_ = false;
    const auto page = std::find_if(pages_.begin(), pages_.end(), [&](const ScaledPage& p) {
        return p.file.path == region.file.path && fits(p);
    });
    if (page == pages_.end()) {
        return;
    }
    if (page->file != region.file) {
        // The file was written anew with other bytes.
        pages_.erase(page);
        return;
    }
    std::rotate(pages_.begin(), page, page + 1);
    showsKeptPage_ = true;
}

bool PageDisplay::paint(QPainter& painter, QSize box) {
    paintedContent_ = false;
    if (!content_ || box.isEmpty()) {
        painted_.reset();
        return false;
    }
    const QSize deviceBox = deviceSize(box, painter.device()->devicePixelRatio());
    if (std::optional<Frame> frame = readyFrame(deviceBox)) {
        painted_ = std::move(frame);
        paintedContent_ = true;
    } else if (!painted_ || painted_->source.size() != deviceBox) {
        return false;
    }
    if (painted_->image.isNull()) {
        return false;
    }
    drawDevicePixels(painter, painted_->image, painted_->source);
    return true;
}

// The pictures kept are of the other mode: they go, and until the new ones
// are there the box shows the picture painted last.
void PageDisplay::setNight(bool on) {
    if (on == night_) {
        return;
    }
    night_ = on;
    pages_.clear();
    showsKeptPage_ = false;
    // readyFrame() does not compare a band's mode, so a band of the old mode has to go here.
    band_.reset();
}

QImage PageDisplay::render(QSize box, qreal ratio) {
    const QSize deviceBox = deviceSize(box, ratio);
    if (const std::optional<BandRequest> band = missingBand(deviceBox)) {
        keepBand(PageWorker::decode(*band));
    }
    QImage image(deviceBox, QImage::Format_RGB32);
    // paint() reads the ratio back from the image, so it is set first for both to reach the same
    // deviceBox.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    return paint(painter, box) ? image : QImage();
}

bool PageDisplay::isReady(QSize deviceBox) const {
    return !content_ || readyFrame(deviceBox);
}

bool PageDisplay::hasPaintedContent(QSize deviceBox) const {
    return paintedContent_ && painted_ && painted_->source.size() == deviceBox;
}

std::optional<BandRequest> PageDisplay::missingBand(QSize deviceBox) const {
    if (isReady(deviceBox) || deviceBox.isEmpty()) {
        return std::nullopt;
    }
    return BandRequest{*content_, deviceBox, night_};
}

bool PageDisplay::keepBand(const DecodedBand& band) {
    // A band can come back after the box has moved on to another region or mode. Its box size is
    // checked in readyFrame() instead.
    if (!content_ || band.region != *content_ || band.night != night_) {
        return false;
    }
    band_ = band;
    givePaintedWay();
    return true;
}

std::optional<ScaleRequest> PageDisplay::missingPage(QSize deviceBox) const {
    if (!content_ || deviceBox.isEmpty() || (showsKeptPage_ && pages_.front().box == deviceBox)) {
        return std::nullopt;
    }
    return ScaleRequest{content_->file, content_->rect.size(), deviceBox, night_};
}

bool PageDisplay::touch(const ScaleRequest& request) {
    const auto page = std::find_if(pages_.begin(), pages_.end(),
                                   [&](const ScaledPage& p) { return p.isFor(request); });
    if (page == pages_.end()) {
        return false;
    }
    // The page shown keeps the first place: with A shown, touching C turns A, B, C into A, C, B.
    const auto first = showsKeptPage_ ? pages_.begin() + 1 : pages_.begin();
    if (page >= first) {
        std::rotate(first, page, page + 1);
    }
    return true;
}

bool PageDisplay::keep(ScaledPage page) {
    const bool shown = content_ && page.file == content_->file && fits(page);
    if (!shown && showsKeptPage_ && pages_.front().file.path == page.file.path &&
        pages_.front().band == page.band) {
        // Decoded from bytes the page shown no longer has.
        return false;
    }
    std::erase_if(pages_, [&](const ScaledPage& p) {
        return p.box != page.box || (p.file.path == page.file.path && p.band == page.band);
    });
    // The erasing may have taken the page shown, if scaled for another box, and left a neighbour
    // in front; the flag must be settled before the insertion place is chosen.
    showsKeptPage_ = showsKeptPage_ && !pages_.empty() && content_ &&
                     pages_.front().file == content_->file && fits(pages_.front());
    pages_.insert(pages_.begin() + (shown || !showsKeptPage_ ? 0 : 1), std::move(page));
    showsKeptPage_ = showsKeptPage_ || shown;
    // With A shown and B, C kept, a neighbour D gives A, D, B, C, and C goes when three may be
    // kept. The limit is at least two, so the page shown, being first, is not the one dropped.
    if (pages_.size() > static_cast<size_t>(pagesToKeep(pages_.front().box))) {
        pages_.pop_back();
    }
    if (shown) {
        // The band is drawn from the kept page from now on.
        band_.reset();
        givePaintedWay();
    }
    return shown;
}

int PageDisplay::pagesToKeep(QSize deviceBox) const {
    if (!content_) {
        return kKeptPages;
    }
    const QSize page =
        ScaledPage::scaledSize(content_->pictureSize, content_->rect.size(), deviceBox);
    // Four bytes a pixel: a scaled page of 3840 x 5400 takes 82,944,000 bytes, three of them
    // exceed 192 MiB, and so two are kept.
    const qint64 pageBytes = qint64(page.width()) * page.height() * 4;
    return pageBytes * kKeptPages > kKeptBytes ? kKeptPages - 1 : kKeptPages;
}

void PageDisplay::makeRoom(const QList<PageFile>& wanted, QSize deviceBox) {
    if (pages_.size() < static_cast<size_t>(pagesToKeep(deviceBox))) {
        return;
    }
    // Leaves the page shown out of the search, which runs from the least lately used. With A, B, C
    // kept, A shown and C wanted, B goes; when all the others are wanted, none does.
    const auto kept = pages_.rend() - (showsKeptPage_ ? 1 : 0);
    const auto last = std::find_if(pages_.rbegin(), kept,
                                   [&](const ScaledPage& p) { return !wanted.contains(p.file); });
    if (last != kept) {
        pages_.erase(std::next(last).base());
    }
}

// Device sizes are compared exactly, so callers need this same rounding: 101 at ratio 1.5 gives
// 152.
QSize PageDisplay::deviceSize(QSize box, qreal ratio) {
    return {static_cast<int>(std::lround(box.width() * ratio)),
            static_cast<int>(std::lround(box.height() * ratio))};
}

std::optional<PageDisplay::Frame> PageDisplay::readyFrame(QSize deviceBox) const {
    if (!content_) {
        return std::nullopt;
    }
    if (showsKeptPage_ && pages_.front().box == deviceBox) {
        const ScaledPage& page = pages_.front();
        if (page.image.isNull()) {
            // Ready, with nothing to draw: a kept page without an image is not asked for again.
            return Frame{};
        }
        const QRect& rect = content_->rect;
        // Capped where a box-sized part still ends inside the page: in an image 2700 high, a box
        // of 1080 starts at 1620 at the latest.
        const int top =
            std::min(ScaledPage::scaledLength(rect.y(), deviceBox.height(), rect.height()),
                     page.image.height() - deviceBox.height());
        const int left =
            std::min(ScaledPage::scaledLength(rect.x(), deviceBox.width(), rect.width()),
                     page.image.width() - deviceBox.width());
        return Frame{page.image, QRect(QPoint(left, top), deviceBox)};
    }
    if (band_ && band_->region == *content_ && band_->box == deviceBox) {
        return Frame{band_->image, QRect(QPoint(0, 0), deviceBox)};
    }
    return std::nullopt;
}

void PageDisplay::givePaintedWay() {
    if (painted_) {
        if (std::optional<Frame> frame = readyFrame(painted_->source.size())) {
            painted_ = std::move(frame);
        }
    }
}

// The file is left to the callers to compare, since show() must also find a page whose bytes have
// changed.
bool PageDisplay::fits(const ScaledPage& page) const {
    return content_ && page.band == content_->rect.size() && page.night == night_;
}
