#include "platform/RegularFile.h"

#include <QFile>

// The part of the facility every platform shares: a bounded read through the
// platform's own open.
namespace RegularFile {

std::optional<QByteArray> readStart(const QString& path, qint64 limit) {
    QFile file;
    if (limit < 0 || !openForReading(file, path)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(limit);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace RegularFile
