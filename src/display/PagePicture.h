#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <filesystem>
#include <optional>

// A page file as the file system describes it. Equal stamps are taken to hold
// the same picture: a file written anew gets another size or time.
struct PageFileStamp {
    QString absolutePath;
    qint64 size = 0;
    // The file system's own time, read without a conversion to local time.
    std::filesystem::file_time_type modified;

    // Nothing when there is no regular file at `path`.
    static std::optional<PageFileStamp> of(const QString& path);

    friend bool operator==(const PageFileStamp&, const PageFileStamp&) = default;
};

// A rectangle of a page picture, named but not decoded.
struct PageRegion {
    PageFileStamp file;
    QSize pictureSize;
    QRect rect;

    bool isWholePicture() const { return rect == QRect(QPoint(0, 0), pictureSize); }
    PageRegion wholePicture() const {
        return {file, pictureSize, QRect(QPoint(0, 0), pictureSize)};
    }

    friend bool operator==(const PageRegion&, const PageRegion&) = default;
};

// The reader's picture clip: holds one page picture and cuts rectangles out of
// it. Loading reads the picture's header only, and nothing at all when the
// same file, unchanged, is already held or its size is known (remember()): the
// reader and its picture box load each page in turn. The pixels are decoded by
// whoever shows a region (decode()), as far down the file as that region needs.
class PagePicture : public QObject {
    Q_OBJECT

public:
    explicit PagePicture(QObject* parent = nullptr);

    // Takes the picture in the file at `path`. False, and nothing held, when
    // the file is missing or is not a picture.
    bool load(const QString& path);
    bool isLoaded() const { return file_.has_value(); }
    QSize size() const { return size_; }

    // The whole picture; nothing when no picture is held.
    std::optional<PageRegion> whole() const;
    // The part inside `rect`; nothing when no picture is held or `rect` does
    // not lie wholly inside the picture.
    std::optional<PageRegion> clip(const QRect& rect) const;

    // The pixels of a region at the picture's own resolution, reading the file
    // only down to the region's last row. A null image when it cannot be read.
    static QImage decode(const PageRegion& region);
    // The same stretched to `size` by taking the nearest pixel: the quickest
    // picture of a region, on screen until a smoothly scaled one replaces it.
    // Its pixels go into `reuse` where they can (JpegDecoder::decode()).
    static QImage decode(const PageRegion& region, QSize size, QImage reuse = {});

    // Takes note that the unchanged file `file` holds a picture of `size`
    // pixels (its whole page was decoded), so that loading it reads nothing.
    // A few such sizes are kept, each for the thread that noted it.
    static void remember(const PageFileStamp& file, QSize size);

private:
    std::optional<PageFileStamp> file_;
    QSize size_;
};
