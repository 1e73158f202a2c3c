#include "pages/PageCache.h"

#include "app/AppState.h"
#include "pages/HttpClient.h"
#include "pages/PageAddresses.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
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

}  // namespace

bool OpeningPagesCached() {
    const QFileInfo last(PageFilePath(appState().OpeningPages));
    return last.exists() && last.size() > 0;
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
    for (int n = 0; n <= appState().OpeningPages; ++n) {
        QFile file(PageFilePath(n));
        if (file.exists() && !file.remove()) {
            throw PageFileError("cannot delete " + file.fileName().toStdString() + ": " +
                                file.errorString().toStdString());
        }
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
