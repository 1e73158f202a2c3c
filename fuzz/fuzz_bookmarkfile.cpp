// Bookmark files on any bytes: the first value of a text, and the same read
// back from a file, which holds its first line.
#include "windows/BookmarkFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir folder;
    return folder.isValid() && QDir::setCurrent(folder.path()) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<qint16> value = BookmarkFile::firstValue(text);

    QFile file(BookmarkFile::fileName(1));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::abort();
    }
    file.close();
    const qsizetype lineEnd = text.indexOf('\n');
    const QByteArray firstLine = lineEnd < 0 ? text : text.left(lineEnd + 1);
    if (BookmarkFile::recall(1) != BookmarkFile::firstValue(firstLine)) {
        std::abort();
    }
    // A value read is one that can be stored and read back.
    if (value && (!BookmarkFile::store(2, *value) || BookmarkFile::recall(2) != value)) {
        std::abort();
    }
    return 0;
}
