#include "text/PageTexts.h"

#include <QFile>
#include <QMetaObject>

namespace {

// The comment segment before the picture's data, as UTF-8; nothing when the
// file has none. Reads the segments' headers only, each bounded by its
// 16-bit length.
std::optional<QString> embeddedText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    uchar start[2];
    if (file.read(reinterpret_cast<char*>(start), 2) != 2 || start[0] != 0xFF || start[1] != 0xD8) {
        return std::nullopt;
    }
    for (;;) {
        uchar head[4];
        if (file.read(reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF) {
            return std::nullopt;
        }
        const int length = head[2] << 8 | head[3];
        if (length < 2 || head[1] == 0xDA) {
            return std::nullopt;
        }
        if (head[1] == 0xFE) {
            return QString::fromUtf8(file.read(length - 2));
        }
        if (!file.seek(file.pos() + length - 2)) {
            return std::nullopt;
        }
    }
}

}  // namespace

PageTexts::PageTexts(QObject* parent) : QObject(parent) {}

PageTexts::~PageTexts() = default;

void PageTexts::request(const QString& pagePath) {
    const QString text = known(pagePath).value_or(QString());
    QMetaObject::invokeMethod(
        this, [this, pagePath, text] { emit textReady(pagePath, text); }, Qt::QueuedConnection);
}

std::optional<QString> PageTexts::known(const QString& pagePath) const {
    return embeddedText(pagePath);
}
