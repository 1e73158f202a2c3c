#include "display/PageFile.h"

#include "platform/FileStamp.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <chrono>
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

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// True when the stamp's times lie more than a time step before `readAtNs`.
bool settledBefore(const FileStamp& stamp, qint64 readAtNs) {
    return std::max(stamp.modifiedNs, stamp.changedNs) < readAtNs - PageFile::kTimeStepNs;
}

// The files read last, the latest first, each with the path it was asked by
// and the stamp that vouches for its bytes, if any.
class Remembered {
public:
    struct Entry {
        PageFile file;
        QString asked;
        std::optional<FileStamp> stamp;
    };

    // Found, the file counts as read last.
    std::optional<PageFile> findUnchanged(const QString& asked, const FileStamp& stamp) {
        const QMutexLocker lock(&mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.asked == asked && entry.stamp == stamp;
        });
        if (found == entries_.end()) {
            return std::nullopt;
        }
        std::rotate(entries_.begin(), found, found + 1);
        return entries_.front().file;
    }

    std::optional<PageFile> find(const QString& path, qint64 size) {
        const QMutexLocker lock(&mutex_);
        for (const Entry& entry : entries_) {
            if (entry.file.path == path && entry.file.bytes.size() == size) {
                return entry.file;
            }
        }
        return std::nullopt;
    }

    void note(Entry read) {
        const QMutexLocker lock(&mutex_);
        std::erase_if(entries_,
                      [&](const Entry& entry) { return entry.file.path == read.file.path; });
        entries_.push_front(std::move(read));
        if (entries_.size() > static_cast<size_t>(PageFile::kRemembered)) {
            entries_.pop_back();
        }
    }

private:
    QMutex mutex_;
    std::deque<Entry> entries_;
};

Remembered& remembered() {
    static Remembered files;
    return files;
}

// The file's bytes, shared with a remembered file that holds the same.
std::optional<PageFile> readBytes(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > PageFile::kMaxBytes) {
        return std::nullopt;
    }
    // Opened by the name asked (a link there is no page), known by its own.
    QFile file;
    if (!RegularFile::openForReading(file, path)) {
        return std::nullopt;
    }
    const QString knownAs = info.canonicalFilePath();
    // No more than the bound, whatever the file grew to since it was looked at.
    const qint64 size = file.size();
    if (size > PageFile::kMaxBytes) {
        return std::nullopt;
    }
    if (std::optional<PageFile> known = remembered().find(knownAs, size)) {
        if (holds(file, known->bytes)) {
            return known;
        }
        file.seek(0);
    }
    return PageFile{knownAs, file.read(size)};
}

}  // namespace

std::optional<PageFile> PageFile::read(const QString& path) {
    const qint64 readAtNs = nowNs();
    const std::optional<FileStamp> before = FileStamp::of(path);
    if (before) {
        if (std::optional<PageFile> known = remembered().findUnchanged(path, *before)) {
            return known;
        }
    }
    std::optional<PageFile> read = readBytes(path);
    if (!read) {
        return std::nullopt;
    }
    // The stamp vouches for these bytes only when it stayed as it was over
    // the read, with times a step before it.
    std::optional<FileStamp> stamp;
    if (before && settledBefore(*before, readAtNs) && FileStamp::of(path) == before) {
        stamp = before;
    }
    remembered().note({*read, path, stamp});
    return read;
}
