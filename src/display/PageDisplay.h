#pragma once

#include "display/PagePicture.h"
#include "display/PageWorker.h"
#include "display/ScaledPage.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QPainter;

// What the reader's picture box shows: nothing, or one region of a page
// picture smoothly scaled to the box, drawn at the device pixels of the box
// (its size times the device pixel ratio of the painted device). Every picture
// it paints is that final one; it never decodes while painting:
// - a region of a page it does not keep is decoded by itself, only down to its
//   last row, and smoothly scaled to the box's device pixels (missingBand(),
//   then keepBand());
// - whole pages, decoded once and smoothly scaled for the box (missingPage(),
//   then keep()), serve every band of theirs as a plain box-sized part: band
//   moves no longer decode anything;
// - until the picture of the content is there, paint() draws the picture it
//   drew last.
// A kept picture serves a page file only while the file has the same canonical
// path and the same bytes. At most three scaled pages (the one shown and its
// neighbours) and one band are kept, nothing more; two pages where three
// would take more than kKeptBytes, as pages scaled for a 4K box do (some 80 MB
// each): the one shown and the one ahead.
class PageDisplay {
public:
    static constexpr int kKeptPages = 3;
    static constexpr qsizetype kKeptBytes = qsizetype(192) << 20;

    void clear();
    void show(const PageRegion& region);
    const std::optional<PageRegion>& content() const { return content_; }

    // Draws the content filling a box of `box` logical pixels at (0, 0), or
    // while it is not ready the picture drawn before. False, and nothing
    // drawn, when there is no content or no picture.
    bool paint(QPainter& painter, QSize box);
    // The content's picture as an image of `box` times `ratio` device pixels,
    // decoded here when it is not ready; a null image when there is none.
    QImage render(QSize box, qreal ratio = 1.0);

    // True when the content can be painted for a box of `deviceBox` pixels.
    bool isReady(QSize deviceBox) const;
    // True when the last paint drew the content's own picture for a box of
    // `deviceBox` pixels: a page kept for it since draws the same picture.
    bool hasPaintedContent(QSize deviceBox) const;

    // The band to decode for the content to be ready; nothing when it is.
    std::optional<BandRequest> missingBand(QSize deviceBox) const;
    // Takes a decoded band; true when it is the content's picture now.
    bool keepBand(const DecodedBand& band);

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
    // A page is about to be made while as many are kept as may be: the one
    // least lately used that is neither shown nor one of `wanted` goes now, not
    // once the new one is kept, so that its memory makes the new one and no
    // more pages than may be kept are ever held.
    void makeRoom(const QList<PageFile>& wanted, QSize deviceBox);
    int keptPages() const { return static_cast<int>(pages_.size()); }
    // How many pages scaled as the content is for a box of `deviceBox` pixels
    // may be kept.
    int pagesToKeep(QSize deviceBox) const;

    static QSize deviceSize(QSize box, qreal ratio);

    // Night mode: the pictures asked for and kept are the pages at night,
    // inverted by the worker as it decodes them.
    void setNight(bool on);
    bool night() const { return night_; }

private:
    // A picture to draw: `source` of `image`, one pixel to one device pixel.
    struct Frame {
        QImage image;
        QRect source;
    };

    std::optional<Frame> readyFrame(QSize deviceBox) const;
    bool fits(const ScaledPage& page) const;
    // The picture painted last gives way to the content's own as soon as that
    // is ready, not at the next paint, so that a band's memory goes back with
    // the band and not a paint later.
    void givePaintedWay();

    std::optional<PageRegion> content_;
    // Most lately used first; while the content is on a kept page, that page
    // is the first.
    std::vector<ScaledPage> pages_;
    bool showsKeptPage_ = false;
    std::optional<DecodedBand> band_;
    // The picture painted last, and whether it was the content's own.
    std::optional<Frame> painted_;
    bool paintedContent_ = false;
    bool night_ = false;
};
