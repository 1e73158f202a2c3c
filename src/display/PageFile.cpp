#include "display/PageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <cstring>
#include <deque>

namespace {

// True when the rest of `file` is exactly `bytes`.
bool holds(QFile& file, const QByteArray& bytes) {
    std::array<char, 64 * 1024> piece;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read <= 0 || read > bytes.size() - done ||
            std::memcmp(piece.data(), bytes.constData() + done, static_cast<size_t>(read)) != 0) {
            return false;
        }
        done += static_cast<qsizetype>(read);
    }
    return file.atEnd();
}

// The files read last, the latest first.
class Remembered {
public:
    std::optional<PageFile> find(const QString& path, qint64 size) {
        const QMutexLocker lock(&mutex_);
        for (const PageFile& file : files_) {
            if (file.path == path && file.bytes.size() == size) {
                return file;
            }
        }
        return std::nullopt;
    }

    void note(const PageFile& read) {
        const QMutexLocker lock(&mutex_);
        std::erase_if(files_, [&](const PageFile& file) { return file.path == read.path; });
        files_.push_front(read);
        if (files_.size() > static_cast<size_t>(PageFile::kRemembered)) {
            files_.pop_back();
        }
    }

private:
    QMutex mutex_;
    std::deque<PageFile> files_;
};

Remembered& remembered() {
    static Remembered files;
    return files;
}

}  // namespace

std::optional<PageFile> PageFile::read(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxBytes) {
        return std::nullopt;
    }
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // No more than the bound, whatever the file grew to since it was looked at.
    const qint64 size = file.size();
    if (size > kMaxBytes) {
        return std::nullopt;
    }
    if (std::optional<PageFile> known = remembered().find(file.fileName(), size)) {
        if (holds(file, known->bytes)) {
            remembered().note(*known);
            return known;
        }
        file.seek(0);
    }
    PageFile read{file.fileName(), file.read(size)};
    remembered().note(read);
    return read;
}
