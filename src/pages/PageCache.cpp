#include "pages/PageCache.h"

#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PartPageFile.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// What FetchPage does not tell the user: why a page was not stored.
Q_LOGGING_CATEGORY(pagesLog, "paginora.pages", QtWarningMsg)

// Downloads `address` into the page file at `path`, whole or not at all, and
// returns the body's length. The body goes straight into a part file beside
// the page, which then replaces the page in one rename; an empty body leaves
// the page as it was.
QCoro::Task<qint64> downloadPage(HttpClient& Inet1, QString address, QString path) {
    PartPageFile file(path);
    const auto failed = [&path, &file] {
        return PageFileError("cannot write " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    };
    qint64 length = 0;
    try {
        length = co_await Inet1.OpenURL(
            address, [&file](QByteArrayView piece) { return file.write(piece); });
    } catch (const TransferError&) {
        // The page could not be written: that is the failure to report.
        if (!file.errorString().isEmpty()) {
            throw failed();
        }
        throw;
    }
    if (length > 0 && !file.replacePage()) {
        throw failed();
    }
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

// How far before the end of a JPEG file its end marker may lie. A site may
// pad what it serves: a line end a script adds, zeros up to a block of the
// disk or the network file system (4 KiB is the largest block in common use),
// a few bytes of its own. 4 KiB covers all of that and is one read of one
// block, no dearer than reading the last two bytes. More than that is no
// padding but data of another kind (a phone's motion clip): such a page is
// downloaded again at every opening, which costs time, never a broken page.
constexpr qint64 kEndMarkerLookBack = 4096;

// A JPEG file begins with its start marker and the next marker's FF.
constexpr QByteArrayView kPictureStart("\xFF\xD8\xFF");

// A picture by its start (FF D8 FF) and whole: its end marker (FF D9) within
// the look-back above. A file cut short ends inside the compressed data,
// where FF D9 cannot occur (an FF there is followed by 00 or a restart
// marker). Anything else (a site's error document an older version stored)
// is no page. Nothing is decoded.
bool wholePage(const QString& path) {
    QFile file;
    if (!RegularFile::openForReading(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const qint64 size = file.size();
    if (file.read(kPictureStart.size()) != kPictureStart) {
        return false;
    }
    const qint64 tail = std::min(size, kEndMarkerLookBack);
    return file.seek(size - tail) && file.read(tail).contains(QByteArrayView("\xFF\xD9"));
}

}  // namespace

bool OpeningPagesCached(const BookPages& pages) {
    const int lastPage = pages.openingPages();
    for (int n = 0; n <= lastPage; ++n) {
        if (!wholePage(pages.filePath(n))) {
            return false;
        }
    }
    return !isStalePage(pages.filePath(lastPage));
}

OpeningPagesMissing::OpeningPagesMissing(int firstPage, int lastPage, TransferFailure failure)
    : std::runtime_error(QStringLiteral("opening pages %1 to %2 not on the site: %3")
                             .arg(firstPage)
                             .arg(lastPage)
                             .arg(failure.describe())
                             .toStdString()),
      firstPage_(firstPage),
      lastPage_(lastPage),
      failure_(std::move(failure)) {}

namespace {

// An opening page: taken from the folder when a batch before stored it whole,
// else downloaded. Its length.
QCoro::Task<qint64> openingPage(HttpClient& Inet1, const BookPages& pages, int n) {
    const QString path = pages.filePath(n);
    if (wholePage(path) && !isStalePage(path)) {
        co_return QFileInfo(path).size();
    }
    co_return co_await downloadPage(Inet1, pages.openingPageUrl(n), path);
}

}  // namespace

QCoro::Task<bool> FetchOpeningPages(HttpClient& Inet1, BookPages pages,
                                    std::function<void(int)> progress) {
    const int lastPage = pages.openingPages();
    bool allPagesAlike = true;
    qint64 referenceLength = 0;
    QList<int> missing;
    std::optional<TransferFailure> firstMissing;
    for (int n = 0; n <= lastPage; ++n) {
        qint64 length = 0;
        try {
            length = co_await openingPage(Inet1, pages, n);
        } catch (const TransferError& error) {
            if (error.reason() != TransferFailure::Reason::NotOnSite) {
                throw;
            }
            missing << n;
            if (!firstMissing) {
                firstMissing = error.failure();
            }
        }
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
    if (missing.size() == lastPage + 1) {
        co_return false;
    }
    if (!missing.isEmpty()) {
        throw OpeningPagesMissing(missing.first(), missing.last(), std::move(*firstMissing));
    }
    co_return !allPagesAlike;
}

void DeleteOpeningPages(const BookPages& pages) {
    const int lastPage = pages.openingPages();
    // The last page first, as one that stays is emptied, or else remembered as
    // stale: with every other page stuck too, the book would still count as
    // cached.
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
    state.FetchFailure.clear();
    try {
        const QString path = pages.filePath(pageText);
        co_await downloadPage(Inet1, pages.bookPageUrl(pageText), path);
        state.FetchedPagePath = path;
        const QFileInfo stored(state.FetchedPagePath);
        if (stored.size() > 0) {
            state.PageFetched = 1;
        } else if (stored.exists()) {
            QFile::remove(state.FetchedPagePath);
        }
    } catch (const TransferError& error) {
        // Quiet by design: the reader goes on showing the copy it has.
        state.FetchFailure = error.failure().describe();
    } catch (const std::exception& error) {
        state.FetchFailure = QString::fromStdString(error.what());
    }
    if (!state.FetchFailure.isEmpty()) {
        qCInfo(pagesLog, "page not stored: %s", qPrintable(state.FetchFailure));
    }
}
