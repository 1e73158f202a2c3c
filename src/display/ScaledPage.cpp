#include "display/ScaledPage.h"

#include "display/PictureBound.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace {

int scaled(int length, int to, int from) {
    return static_cast<int>(std::lround(static_cast<double>(length) * to / from));
}

}  // namespace

ScaledPage ScaledPage::decode(const ScaleRequest& request) {
    ScaledPage page{{}, {}, request.band, request.box, {}, {}};
    const std::optional<PageFileStamp> before = PageFileStamp::of(request.path);
    QFile file(request.path);
    if (!before || !file.open(QIODevice::ReadOnly)) {
        // What the request saw there is no picture now.
        page.file = request.expected.value_or(
            PageFileStamp{QFileInfo(request.path).absoluteFilePath(), 0, {}});
        return page;
    }
    page.bytes = file.readAll();
    page.file = *before;
    if (PageFileStamp::of(request.path) != before) {
        // Written meanwhile: only the bytes tell what was read.
        page.file.modified = std::filesystem::file_time_type::min();
    }
    QBuffer buffer(&page.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage whole = PictureBound::read(reader);
    if (!whole.isNull()) {
        page.pictureSize = whole.size();
        page.image = whole
                         .scaled(scaledSize(whole.size(), request.band, request.box),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    }
    return page;
}

QSize ScaledPage::scaledSize(QSize picture, QSize band, QSize box) {
    return {scaled(picture.width(), box.width(), band.width()),
            scaled(picture.height(), box.height(), band.height())};
}

bool ScaledPage::holds(const PageFileStamp& now) const {
    if (now == file) {
        return true;
    }
    if (now.absolutePath != file.absolutePath || now.size != bytes.size()) {
        return false;
    }
    QFile current(now.absolutePath);
    return current.open(QIODevice::ReadOnly) && current.readAll() == bytes;
}
