#include "pages/PageCache.h"

#include "app/AppState.h"
#include "pages/HttpClient.h"
#include "pages/PageAddresses.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Stores a non-empty body as the file at `path`, whole or not at all: the body
// goes into a temporary file beside it, which then replaces the page in one
// rename. Unlike QSaveFile this does not force the data to disk first; a page
// lost to a power cut is simply downloaded again, and the flush cost a third of
// the opening batch.
void storePage(const QString& path, const QByteArray& body) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
    if (!file.open() || file.write(body) != body.size() || !file.flush()) {
        throw PageFileError("cannot write " + path.toStdString() + ": " +
                            file.errorString().toStdString());
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(file.filesystemFileName(), std::filesystem::path(path.toStdU16String()),
                            error);
    if (error) {
        throw PageFileError("cannot write " + path.toStdString() + ": " + error.message());
    }
    file.setAutoRemove(false);
}

// The length an opening page counts with: that of its stored file, or 0 for
// an empty body, which is not stored.
qint64 storeOpeningPage(const QString& path, const QByteArray& body) {
    if (body.isEmpty()) {
        return 0;
    }
    storePage(path, body);
    return QFileInfo(path).size();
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

bool OpeningPagesCached() {
    const QString path = PageFilePath(appState().OpeningPages);
    const QFileInfo last(path);
    return last.isFile() && last.size() > 0 && !isStalePage(path);
}

bool FetchOpeningPages(HttpClient& Inet1, const std::function<void(int)>& progress) {
    const int lastPage = appState().OpeningPages;
    bool allPagesAlike = true;
    qint64 referenceLength = 0;
    for (int n = 0; n <= lastPage; ++n) {
        const qint64 length = storeOpeningPage(PageFilePath(n), Inet1.OpenURL(OpeningPageUrl(n)));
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
    return !allPagesAlike;
}

void DeleteOpeningPages() {
    const int lastPage = appState().OpeningPages;
    // The last page first: as long as it holds something the book counts as
    // cached. One that stays is emptied, or else remembered as stale.
    QStringList stayed;
    const QString lastPath = PageFilePath(lastPage);
    if (!removePage(lastPath, stayed) && !emptyPage(lastPath)) {
        stalePages().insert(lastPath, fileIdentity(lastPath));
    }
    for (int n = 0; n < lastPage; ++n) {
        removePage(PageFilePath(n), stayed);
    }
    if (!stayed.isEmpty()) {
        throw PageFileError("cannot delete " + stayed.join(QStringLiteral("; ")).toStdString());
    }
}

void FetchPage(HttpClient& Inet1, ReaderPageState& state) {
    // The page asked for names the file, whatever becomes of PageText meanwhile.
    const QString pageText = state.PageText;
    try {
        const QByteArray body = Inet1.OpenURL(BookPageUrl(pageText));
        state.FetchedPagePath = PageFilePath(pageText);
        if (!body.isEmpty()) {
            storePage(state.FetchedPagePath, body);
        }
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
