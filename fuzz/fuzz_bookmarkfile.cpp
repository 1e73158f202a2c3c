// Bookmark files on any bytes: the first value of a text, and the same read
// back from a file, of which only the first bytes are read.
#include "reader/BookmarkFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir folder;
    qputenv("PAGINORA_HOME", folder.path().toLocal8Bit());
    return folder.isValid() && QDir::setCurrent(folder.path()) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<qint16> value = BookmarkFile::firstValue(text);

    QFile file(BookmarkFile::filePath(1));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::abort();
    }
    file.close();
    const QByteArray start = text.left(BookmarkFile::kReadBytes);
    if (BookmarkFile::recall(1) != BookmarkFile::firstValue(start)) {
        std::abort();
    }
    // A value read is one that can be stored and read back.
    if (value && (!BookmarkFile::store(2, *value) || BookmarkFile::recall(2) != value)) {
        std::abort();
    }
    return 0;
}
