// The installation values on any paginora.ini: the site's address, the
// contact, the request timeout and every book's remote folder.
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "pages/SiteLayout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir folder;
    qputenv("PAGINORA_HOME", folder.path().toLocal8Bit());
    return folder.isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile file(Installation::pageFolderFile(QString::fromLatin1(Installation::kSettingsFileName)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort();
    }
    // A time of its own for every input: QSettings reads a file again only
    // when its size or time has changed.
    static qint64 written = 0;
    if (!file.setFileTime(QDateTime::fromMSecsSinceEpoch(++written * 1000),
                          QFileDevice::FileModificationTime)) {
        std::abort();
    }
    file.close();

    Installation::readSettings();
    Installation::siteBase();
    Installation::contactAddress();
    // A time limit under a second would round to none at all.
    const int timeoutMs = Installation::requestTimeoutMs();
    if (timeoutMs < Installation::kShortestTimeoutSeconds * 1000 ||
        timeoutMs > Installation::kLongestTimeoutSeconds * 1000) {
        std::abort();
    }
    // A base is a folder; its pages never run on from its last name.
    const QString base = Installation::siteBase();
    if (base.isEmpty() || !base.endsWith(u'/')) {
        std::abort();
    }
    for (const BookEntry& book : BookCatalogue::builtInRows()) {
        // Every book has a folder.
        const std::optional<QString> folder = Installation::remoteFolderFor(book.Title);
        if (!folder || folder->isEmpty()) {
            std::abort();
        }
        // As names of the address: nothing in them ends the path, and they
        // say the folder's letters (those UTF-8 can say).
        const QString inAddress = SiteLayout::folderInAddress(*folder);
        const bool sayable = QString::fromUtf8(folder->toUtf8()) == *folder;
        if (inAddress.contains(u'#') || inAddress.contains(u'?') ||
            (sayable && QUrl::fromPercentEncoding(inAddress.toUtf8()) != *folder)) {
            std::abort();
        }
    }
    return 0;
}
