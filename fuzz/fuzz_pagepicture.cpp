// The page picture path on any bytes: the size from the header, the reader's
// band decoded at the picture's own resolution and at twice it (a screen of
// twice the density), the whole page decoded and smoothly scaled, and the
// page's own text read from the header.
#include "display/PagePicture.h"
#include "display/ScaledPage.h"
#include "text/EmbeddedText.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Pictures are decoded up to a million pixels. Any few bytes can claim more,
// up to the bound, and decoding and scaling those takes seconds on a busy
// machine whatever the bytes hold: a time-out, not a finding. Loading, and
// refusing what lies beyond the bound, is fuzzed for every size.
constexpr qint64 kLargestDecoded = qint64{1024} * 1024;

// The reader's band: 1240 x 700 picture pixels at most, a third of the way down.
QRect bandOf(QSize picture) {
    const int top = picture.height() / 3;
    return {0, top, std::min(1240, picture.width()), std::min(700, picture.height() - top)};
}

// The text a page file carries, read from the file as from its bytes.
void readText(const QString& path, const QByteArray& bytes) {
    const std::optional<QString> fromFile = EmbeddedText::readFile(path);
    if (fromFile != EmbeddedText::read(bytes)) {
        std::abort();  // one reader, whatever it reads from
    }
    if (fromFile && fromFile->size() > EmbeddedText::kMaxTextBytes) {
        std::abort();  // the bound holds
    }
}

// What the reader does with a page file.
void showPage(const QString& path) {
    PagePicture picture;
    QRect band(0, 0, 1240, 700);
    if (picture.load(path)) {
        if (qint64{picture.size().width()} * picture.size().height() > kLargestDecoded) {
            return;
        }
        band = bandOf(picture.size());
        const std::optional<PageRegion> region = picture.clip(band);
        if (!region) {
            std::abort();  // a band inside the picture is always a region
        }
        PagePicture::decode(*region);
        PagePicture::decode(*region, band.size() * 2);
    }
    const std::optional<PageFile> file = PageFile::read(path);
    if (!file) {
        std::abort();  // the file was just written
    }
    const ScaledPage scaled = ScaledPage::decode({*file, band.size(), band.size() * 3 / 2});
    if (!scaled.image.isNull() && scaled.pictureSize != picture.size()) {
        std::abort();  // both readers agree on what is a picture, and on its size
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return folder().isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file of its own for every input, as the reader's page files are.
    static int count = 0;
    const QString path = folder().filePath(QString::number(++count) + QStringLiteral(".jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort();
    }
    file.close();

    showPage(path);
    readText(path, QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                           static_cast<qsizetype>(size)));
    QFile::remove(path);
    return 0;
}
