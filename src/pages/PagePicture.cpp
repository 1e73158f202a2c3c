/*
 * Remembers one picture file by stamp and size, hands out regions of it, and decodes a region on
 * request. load() comes first: whole() and clip() give nothing until it has succeeded. Each region
 * carries the stamp and size, so decode() needs no loaded object.
 */
#include "pages/PagePicture.h"

#include <QFileInfo>
#include <QImageReader>

std::optional<PageFileStamp> PageFileStamp::of(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return PageFileStamp{info.absoluteFilePath(), info.size(), info.lastModified()};
}

PagePicture::PagePicture(QObject* parent) : QObject(parent) {}

bool PagePicture::load(const QString& path) {
    const std::optional<PageFileStamp> stamp = PageFileStamp::of(path);
    if (stamp && stamp == file_) {
        return true;
    }
    // Cleared before the new file is tried, so a failed load leaves no region of the old one to be
    // had.
    file_.reset();
    size_ = QSize();
    if (!stamp) {
        return false;
    }
    const QSize size = QImageReader(stamp->absolutePath).size();
    if (size.isEmpty()) {
        return false;
    }
    file_ = stamp;
    size_ = size;
    return true;
}

std::optional<PageRegion> PagePicture::whole() const {
    return clip(QRect(QPoint(0, 0), size_));
}

std::optional<PageRegion> PagePicture::clip(const QRect& rect) const {
    if (!file_ || rect.isEmpty() || !QRect(QPoint(0, 0), size_).contains(rect)) {
        return std::nullopt;
    }
    return PageRegion{*file_, size_, rect};
}

QImage PagePicture::decode(const PageRegion& region) {
    QImageReader reader(region.file.absolutePath);
    if (!region.isWholePicture()) {
        // The JPEG decoder stops after the clip's last row.
        reader.setClipRect(region.rect);
    }
    QImage image = reader.read();
    // The file may have changed since load(); a picture of another size is refused.
    return image.size() == region.rect.size() ? image : QImage();
}
