#include "pages/PageCache.h"

#include "app/Installation.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

namespace {

// Whether a page file must be on the disk before it takes its name.
enum class Durability {
    // Lost to a power cut, the page is simply downloaded again: a page of
    // the reader, an opening page before the last.
    Cached,
    // Never found empty or short after a power cut: the last opening page,
    // whose presence says the book is cached.
    Synced,
};

// The permissions a file made by open(2) gets, as every other file the program
// writes: what the user's umask leaves of rw-rw-rw-. The umask cannot be read
// without setting it, which would race with the files of other threads; the
// kernel tells it.
mode_t filePermissions() {
    constexpr mode_t kCommonUmask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    mode_t mask = kCommonUmask;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            bool ok = false;
            const uint value = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
            if (ok) {
                mask = static_cast<mode_t>(value);
            }
        }
    }
    return static_cast<mode_t>(0666 & ~mask);
}

bool syncToDisk(QFileDevice& file) {
    return file.flush() && ::fsync(file.handle()) == 0;
}

// Makes the names given in the page folder so far survive a power cut.
void syncPageFolder() {
    const int fd = ::open(QFile::encodeName(Installation::pageFolderPath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        throw PageFileError("cannot flush the page folder to disk: " +
                            std::string(std::strerror(errno)));
    }
}

// Puts what the page folder's file system holds on the disk, the opening
// pages before the last and their names among it, on a thread of its own: it
// runs while the last page downloads. One flush for the lot, where flushing
// each page file costs a journal commit of its own.
std::future<bool> syncPagesSoFar() {
    const QByteArray folder = QFile::encodeName(Installation::pageFolderPath());
    return std::async(std::launch::async, [folder] {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return synced;
    });
}

// Downloads `address` into the page file at `path`, whole or not at all, and
// returns the body's length. The body goes straight into a temporary file
// beside the page, made when the first of it arrives, which then replaces the
// page in one rename; an empty body leaves the page as it was. An error that
// shows only when the file is closed (a quota, a network file system) is a
// failed write.
QCoro::Task<qint64> downloadPage(HttpClient& Inet1, QString address, QString path,
                                 Durability durability, std::function<bool()> readyForRename = {}) {
    // Made with no name where the file system allows it, so that a run killed
    // meanwhile leaves nothing; elsewhere as PAGE.XXXXXX.part, which the page
    // folder's start-up removes.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX") +
                        QLatin1String(Installation::kTemporaryPageSuffix));
    const auto failed = [&path](const QString& why) {
        return PageFileError("cannot write " + path.toStdString() + ": " + why.toStdString());
    };
    const auto write = [&file](QByteArrayView piece) {
        return (file.isOpen() || file.open()) &&
               file.write(piece.data(), piece.size()) == piece.size();
    };
    qint64 length = 0;
    try {
        length = co_await Inet1.OpenURL(address, write);
    } catch (const TransferError&) {
        // The page could not be written: that is the failure to report.
        if (file.error() != QFileDevice::NoError) {
            throw failed(file.errorString());
        }
        throw;
    }
    if (length == 0) {
        co_return 0;
    }
    const bool written = ::fchmod(file.handle(), filePermissions()) == 0 &&
                         (durability == Durability::Synced ? syncToDisk(file) : file.flush());
    if (!written) {
        throw failed(file.error() != QFileDevice::NoError
                         ? file.errorString()
                         : QString::fromLocal8Bit(std::strerror(errno)));
    }
    const std::filesystem::path named = file.filesystemFileName();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw failed(file.errorString());
    }
    if (readyForRename && !readyForRename()) {
        throw failed(QStringLiteral("the pages before it could not be flushed to disk"));
    }
    std::error_code error;
    std::filesystem::rename(named, std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        throw failed(QString::fromStdString(error.message()));
    }
    file.setAutoRemove(false);
    co_return length;
}

// Which file a path names at one moment: a page stored anew under the same
// name is another file.
struct FileIdentity {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> fileIdentity(const QString& path) {
    const std::filesystem::path file(path.toStdU16String());
    std::error_code sizeError;
    std::error_code timeError;
    const FileIdentity identity{std::filesystem::file_size(file, sizeError),
                                std::filesystem::last_write_time(file, timeError)};
    if (sizeError || timeError) {
        return std::nullopt;
    }
    return identity;
}

// Last opening pages of books found not available that could be neither
// deleted nor emptied, with the file each name held then.
QHash<QString, std::optional<FileIdentity>>& stalePages() {
    static QHash<QString, std::optional<FileIdentity>> pages;
    return pages;
}

bool isStalePage(const QString& path) {
    const auto stale = stalePages().constFind(path);
    return stale != stalePages().cend() && *stale == fileIdentity(path);
}

// False, with the reason added to `stayed`, when the page is still there.
bool removePage(const QString& path, QStringList& stayed) {
    QFile file(path);
    if (!file.exists() || file.remove()) {
        return true;
    }
    stayed << path + QStringLiteral(": ") + file.errorString();
    return false;
}

// An empty page file does not count as cached.
bool emptyPage(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

}  // namespace

bool OpeningPagesCached(const BookPages& pages) {
    const QString path = pages.filePath(pages.openingPages());
    const QFileInfo last(path);
    return last.isFile() && last.size() > 0 && !isStalePage(path);
}

QCoro::Task<bool> FetchOpeningPages(HttpClient& Inet1, BookPages pages,
                                    std::function<void(int)> progress) {
    const int lastPage = pages.openingPages();
    bool allPagesAlike = true;
    qint64 referenceLength = 0;
    std::future<bool> pagesBefore;
    for (int n = 0; n <= lastPage; ++n) {
        // The last page makes the book count as cached: every page before it
        // is on the disk, its name too, before it takes its place.
        const bool last = n == lastPage;
        if (last) {
            pagesBefore = syncPagesSoFar();
        }
        const qint64 length =
            co_await downloadPage(Inet1, pages.openingPageUrl(n), pages.filePath(n),
                                  last ? Durability::Synced : Durability::Cached,
                                  [&pagesBefore, last] { return !last || pagesBefore.get(); });
        if (n == 0) {
            referenceLength = length;
        }
        if (length != referenceLength) {
            allPagesAlike = false;
        }
        if (progress) {
            progress(n);
        }
    }
    syncPageFolder();
    co_return !allPagesAlike;
}

void DeleteOpeningPages(const BookPages& pages) {
    const int lastPage = pages.openingPages();
    // The last page first: as long as it holds something the book counts as
    // cached. One that stays is emptied, or else remembered as stale.
    QStringList stayed;
    const QString lastPath = pages.filePath(lastPage);
    if (!removePage(lastPath, stayed) && !emptyPage(lastPath)) {
        stalePages().insert(lastPath, fileIdentity(lastPath));
    }
    for (int n = 0; n < lastPage; ++n) {
        removePage(pages.filePath(n), stayed);
    }
    if (!stayed.isEmpty()) {
        throw PageFileError("cannot delete " + stayed.join(QStringLiteral("; ")).toStdString());
    }
}

QCoro::Task<> FetchPage(HttpClient& Inet1, BookPages pages, ReaderPageState& state) {
    // The page asked for names the file, whatever becomes of PageText meanwhile.
    const QString pageText = state.PageText;
    try {
        const QString path = pages.filePath(pageText);
        co_await downloadPage(Inet1, pages.bookPageUrl(pageText), path, Durability::Cached);
        state.FetchedPagePath = path;
        const QFileInfo stored(state.FetchedPagePath);
        if (stored.size() > 0) {
            state.PageFetched = 1;
        } else if (stored.exists()) {
            QFile::remove(state.FetchedPagePath);
        }
    } catch (const std::exception&) {
        // Quiet by design: the reader goes on showing the copy it has.
    }
}
