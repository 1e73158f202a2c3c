#include "display/PagePicture.h"

#include "display/JpegDecoder.h"
#include "display/PictureBound.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <system_error>
#include <vector>

namespace {

// The page shown, its neighbours and one more.
constexpr size_t kKnownSizes = 4;

struct KnownSize {
    PageFileStamp file;
    QSize size;
};

// Most lately noted first.
std::vector<KnownSize>& knownSizes() {
    thread_local std::vector<KnownSize> sizes;
    return sizes;
}

std::optional<QSize> knownSize(const PageFileStamp& file) {
    const std::vector<KnownSize>& sizes = knownSizes();
    const auto known = std::find_if(sizes.cbegin(), sizes.cend(),
                                    [&](const KnownSize& k) { return k.file == file; });
    return known == sizes.cend() ? std::nullopt : std::optional<QSize>(known->size);
}

// The size in the picture's header: a JPEG picture's is found without Qt's
// readers, which first look for the format among their plugins. Empty when it
// lies beyond the bound.
QSize readSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    if (const QSize size = JpegDecoder::size(file); !size.isEmpty()) {
        return PictureBound::allows(size) ? size : QSize();
    }
    if (!file.seek(0)) {
        return {};
    }
    QImageReader reader(&file);
    return PictureBound::sizeOf(reader);
}

}  // namespace

std::optional<PageFileStamp> PageFileStamp::of(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::file_time_type modified =
        std::filesystem::last_write_time(info.filesystemFilePath(), error);
    if (error) {
        return std::nullopt;
    }
    return PageFileStamp{info.absoluteFilePath(), info.size(), modified};
}

PagePicture::PagePicture(QObject* parent) : QObject(parent) {}

bool PagePicture::load(const QString& path) {
    const std::optional<PageFileStamp> stamp = PageFileStamp::of(path);
    if (stamp && stamp == file_) {
        return true;
    }
    file_.reset();
    size_ = QSize();
    if (!stamp) {
        return false;
    }
    const std::optional<QSize> known = knownSize(*stamp);
    const QSize size = known ? *known : readSize(stamp->absolutePath);
    if (size.isEmpty()) {
        return false;
    }
    remember(*stamp, size);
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
    return decode(region, region.rect.size());
}

QImage PagePicture::decode(const PageRegion& region, QSize size, QImage reuse) {
    QFile file(region.file.absolutePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    // Where there is more than one core, two parts of the region at once.
    if (QImage image =
            QThread::idealThreadCount() > 1
                ? JpegDecoder::decodeInTwo(file.fileName(), region.rect, size, std::move(reuse))
                : JpegDecoder::decode(file, region.rect, size, std::move(reuse));
        !image.isNull()) {
        return image;
    }
    // Other pictures, and JPEG pictures in colours libjpeg leaves to its
    // caller, are read by Qt.
    if (!file.seek(0)) {
        return {};
    }
    QImageReader reader(&file);
    if (!region.isWholePicture()) {
        // The JPEG decoder stops after the clip's last row.
        reader.setClipRect(region.rect);
    }
    const QImage image = PictureBound::read(reader);
    if (image.size() != region.rect.size()) {
        return {};
    }
    return image.size() == size ? image : image.scaled(size);
}

void PagePicture::remember(const PageFileStamp& file, QSize size) {
    std::vector<KnownSize>& sizes = knownSizes();
    std::erase_if(sizes,
                  [&](const KnownSize& k) { return k.file.absolutePath == file.absolutePath; });
    sizes.insert(sizes.begin(), KnownSize{file, size});
    if (sizes.size() > kKnownSizes) {
        sizes.pop_back();
    }
}
