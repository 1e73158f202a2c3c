#pragma once

#include "display/PageFile.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// A rectangle of a page picture, named but not decoded.
struct PageRegion {
    PageFile file;
    QSize pictureSize;
    QRect rect;

    bool isWholePicture() const { return rect == QRect(QPoint(0, 0), pictureSize); }

    friend bool operator==(const PageRegion&, const PageRegion&) = default;
};

// The reader's picture clip: holds one page picture and cuts rectangles out of
// it. Loading reads the file and the picture's header, no pixels; the pixels
// are decoded by whoever shows a region (decode()), as far down the picture as
// that region needs.
class PagePicture : public QObject {
    Q_OBJECT

public:
    explicit PagePicture(QObject* parent = nullptr);

    // Takes the picture in the file at `path`. False, and nothing held, when
    // the file is missing or is not a picture.
    bool load(const QString& path);
    // Takes the picture a region was cut from, without reading its file again.
    void take(const PageRegion& region);
    bool isLoaded() const { return file_.has_value(); }
    QSize size() const { return size_; }

    // The whole picture; nothing when no picture is held.
    std::optional<PageRegion> whole() const;
    // The part inside `rect`; nothing when no picture is held or `rect` does
    // not lie wholly inside the picture.
    std::optional<PageRegion> clip(const QRect& rect) const;

    // The pixels of a region at the picture's own resolution, decoded only
    // down to the region's last row. A null image when they cannot be read.
    static QImage decode(const PageRegion& region);
    // The whole picture in `bytes`; a null image when they are no picture
    // within PictureBound. Safe on any thread.
    static QImage decodeWhole(const QByteArray& bytes);
    // The same smoothly scaled to `size`, in QImage::Format_RGB32: the picture
    // the box shows for the region. Safe on any thread.
    static QImage decode(const PageRegion& region, QSize size);

private:
    std::optional<PageFile> file_;
    QSize size_;
};
