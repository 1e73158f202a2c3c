/*
 * Fills a stamp from one stat call, so all its fields describe the same file.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>
#include <QFile>

namespace {

qint64 nanoseconds(const timespec& time) {
    // 3 s and 5 ns give 3000000005, more than a signed 32-bit number holds, hence the widening
    // before the product.
    return qint64{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
                     static_cast<qint64>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}
