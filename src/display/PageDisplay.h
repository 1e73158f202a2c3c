#pragma once

#include "display/PagePicture.h"
#include "display/ScaledPage.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// What the reader's picture box shows: nothing, or one region of a page
// picture stretched to the box, drawn at the device pixels of the box (its
// size times the device pixel ratio of the painted device). It draws that
// picture with as little decoding as gives the same result:
// - a region of a page it does not keep is decoded only down to its last row
//   (a band at the top of the page: its first 700 rows) and stretched to the
//   box's device pixels the quickest way as it is decoded, elsewhere and handed
//   to keepRegion() or else as it is painted;
// - whole pages, decoded once and smoothly scaled for the box elsewhere
//   (ScaledPage::decode, on a worker), are handed to keep(); a region of a kept
//   page is a plain box-sized part of it: band moves no longer read the file;
// - a kept page serves a file only while the file holds the bytes it was
//   decoded from, so a page file written anew with other bytes is decoded
//   afresh.
// At most three scaled pages (the one shown and its neighbours) and one
// decoded region are kept, nothing more.
class PageDisplay {
public:
    static constexpr int kKeptPages = 3;

    void clear();
    void show(const PageRegion& region);
    const std::optional<PageRegion>& content() const { return content_; }

    // Draws the content filling a box of `box` logical pixels at (0, 0). False,
    // and nothing drawn, when there is no content or its file does not decode.
    bool paint(QPainter& painter, QSize box);
    // The same picture as an image of `box` times `ratio` device pixels; a null
    // image when paint() draws nothing.
    QImage render(QSize box, qreal ratio = 1.0);

    // True when the content can be painted for a box of `deviceBox` pixels
    // without decoding anything.
    bool isReady(QSize deviceBox) const;
    // Takes `image` as the decoded pixels of `region` (PagePicture::decode),
    // best decoded at the box's device size: it is then painted as it is.
    void keepRegion(const PageRegion& region, const QImage& image);

    // The whole page the content wants kept for a box of `deviceBox` pixels;
    // nothing when there is no content or its page is kept.
    std::optional<ScaleRequest> missingPage(QSize deviceBox) const;
    // True when the page a request would make is kept; it then counts as just
    // used, so that it is the last to make room.
    bool touch(const ScaleRequest& request);
    // Keeps a scaled page, making room by dropping the page least lately used
    // (never the one shown) and any page scaled for another box. True when the
    // content is drawn from it.
    bool keep(ScaledPage page);
    int keptPages() const { return static_cast<int>(pages_.size()); }
    // The pixels of a decoded region no longer wanted, for the next region to
    // be decoded into; a null image when there are none.
    QImage takeSpareRegion() { return std::exchange(spareRegion_, QImage()); }

    static QSize deviceSize(QSize box, qreal ratio);

private:
    struct DecodedRegion {
        PageRegion region;
        QImage image;
    };

    const ScaledPage* shownPage(QSize deviceBox) const;
    bool fits(const ScaledPage& page) const;
    // The content decoded by itself, decoding it for a box of `deviceBox`
    // pixels unless it is kept.
    const QImage* decodedRegion(QSize deviceBox);

    std::optional<PageRegion> content_;
    // Most lately used first; while the content is on a kept page, that page
    // is the first.
    std::vector<ScaledPage> pages_;
    bool showsKeptPage_ = false;
    std::optional<DecodedRegion> decoded_;
    // Counts as the one region kept: there is either it or decoded_.
    QImage spareRegion_;
};
