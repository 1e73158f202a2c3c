#include "display/PagePicture.h"

#include "display/JpegDecoder.h"
#include "display/PictureBound.h"
#include "display/SmoothScaling.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// The size in the picture's header: a JPEG picture's is found without Qt's
// readers, which first look for the format among their plugins. Empty when it
// lies beyond the bound.
QSize readSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (const QSize size = JpegDecoder::size(buffer); !size.isEmpty()) {
        return PictureBound::allows(size) ? size : QSize();
    }
    buffer.seek(0);
    QImageReader reader(&buffer);
    return PictureBound::sizeOf(reader);
}

// libjpeg's decode straight into Qt's layout where it can; Qt's readers for
// other pictures and for what libjpeg refuses, turned by the same metadata.
QImage decodeBytes(const QByteArray& bytes, const std::optional<QRect>& rect) {
    if (QImage image = JpegDecoder::decode(bytes, rect); !image.isNull()) {
        return image;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const JpegMetadata metadata = JpegDecoder::metadata(bytes);
    if (rect) {
        // The JPEG reader stops after the clip's last row.
        reader.setClipRect(metadata.storedRect(*rect, reader.size()));
    }
    const QImage image = PictureBound::read(reader);
    return image.isNull() ? image : metadata.oriented(image);
}

}  // namespace

PagePicture::PagePicture(QObject* parent) : QObject(parent) {}

bool PagePicture::load(const QString& path) {
    std::optional<PageFile> file = PageFile::read(path);
    if (file && file == file_) {
        return true;
    }
    file_.reset();
    size_ = QSize();
    if (!file) {
        return false;
    }
    const QSize size = readSize(file->bytes);
    if (size.isEmpty()) {
        return false;
    }
    file_ = std::move(file);
    size_ = size;
    return true;
}

void PagePicture::take(const PageRegion& region) {
    file_ = region.file;
    size_ = region.pictureSize;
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
    const QImage image = decodeBytes(
        region.file.bytes, region.isWholePicture() ? std::nullopt : std::optional(region.rect));
    return image.size() == region.rect.size() ? image : QImage();
}

QImage PagePicture::decodeWhole(const QByteArray& bytes) {
    return decodeBytes(bytes, std::nullopt);
}

QImage PagePicture::decode(const PageRegion& region, QSize size) {
    return smoothlyScaled(decode(region), size);
}
