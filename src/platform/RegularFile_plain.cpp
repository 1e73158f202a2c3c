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

// No advisory locks here: a file is claimed when it is still there.
bool claim(const QFile& file, const QString& path) {
    return file.isOpen() && QFileInfo::exists(path);
}

}  // namespace RegularFile
