#pragma once

#include "pages/PagePicture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

class QPainter;

// What the reader's picture box shows: nothing, or one region of a page
// picture stretched to the box. It draws that picture with as little decoding
// as gives the same result:
// - a region of a page not seen before is decoded only down to its last row
//   (a band at the top of the page: its first 700 rows) and stretched to the
//   box the quickest way as it is drawn;
// - keepWholePage() then decodes the whole page once and keeps it smoothly
//   scaled so that any band of it is a plain box-sized part of it, drawn
//   without stretching: band moves no longer read the file;
// - the kept page is known by path, size and modification time, so a page
//   file written anew is decoded afresh.
// One scaled page and one decoded region are kept, nothing more.
class PageDisplay {
public:
    void clear();
    void show(const PageRegion& region);
    const std::optional<PageRegion>& content() const { return content_; }

    // Draws the content filling a box of `box` pixels at (0, 0). False, and
    // nothing drawn, when there is no content or its file does not decode.
    bool paint(QPainter& painter, QSize box);
    // The same picture as an image; a null image when paint() draws nothing.
    QImage render(QSize box);

    // True when the content is drawn from a partial decode and its whole page
    // is not kept for this box size yet.
    bool wantsWholePage(QSize box) const;
    // Decodes the content's whole page once and keeps it scaled for the box.
    void keepWholePage(QSize box);

    // How large the whole page is kept so that the region fills the box.
    static QSize scaledPageSize(const PageRegion& region, QSize box);

private:
    struct ScaledPage {
        PageFileStamp file;
        QSize size;
        QImage image;  // null when the page turned out not to decode
    };
    struct DecodedRegion {
        PageRegion region;
        QImage image;
    };
    // An image and the part of it that fills the box.
    struct Source {
        const QImage* image;
        QRect rect;
    };

    std::optional<Source> source(QSize box);
    bool keeps(const PageRegion& region, QSize box) const;

    std::optional<PageRegion> content_;
    std::optional<ScaledPage> kept_;
    std::optional<DecodedRegion> decoded_;
};
