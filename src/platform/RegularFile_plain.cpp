#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

// Without the system's own checks: a name that is no regular file (as far as
// Qt can tell) is refused before it is opened.
namespace RegularFile {

bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    file.close();
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) {
        return false;
    }
    file.setFileName(path);
    return file.open(mode | QIODevice::ReadOnly);
}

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

// No advisory locks here: a file is claimed when it is still there.
bool claim(const QFile& file, const QString& path) {
    return file.isOpen() && QFileInfo::exists(path);
}

}  // namespace RegularFile
