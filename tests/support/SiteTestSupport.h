#pragma once

// What the page tests share: the demo site in-process, the installation values
// pointing at it, the current book taken from the catalogue, and downloads
// waited for as only a test may.

#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "support/TestFiles.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace SiteTest {

// Writes a value into paginora.ini and has the program read the file again,
// as it does at start.
inline void setInstallationValue(const QString& key, const QVariant& value) {
    {
        QSettings settings(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                           QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    Installation::readSettings();
}

namespace detail {

// Ends without an exception whatever the task does: QCoro::waitFor alone
// would wait for ever on a task that throws.
template <typename T>
QCoro::Task<> outcome(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& failure) {
    try {
        result = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

inline QCoro::Task<> outcome(QCoro::Task<> task, std::exception_ptr& failure) {
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
}

}  // namespace detail

// Waits for `task` with an event loop of its own, as only a test may, and
// gives its result or throws its exception.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::outcome(std::move(task), failure));
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<T> result;
        QCoro::waitFor(detail::outcome(std::move(task), result, failure));
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (!result) {
            throw std::logic_error("the event loop ended before the task");
        }
        return std::move(*result);
    }
}

// The common downloads, waited for; the pages are those of the current book.
inline QByteArray fetch(HttpClient& client, const QString& address) {
    return awaitTask(client.OpenURL(address));
}

inline qint64 fetch(HttpClient& client, const QString& address, HttpClient::BodySink take) {
    return awaitTask(client.OpenURL(address, std::move(take)));
}

inline bool fetchOpeningPages(HttpClient& client, std::function<void(int)> progress = {}) {
    return awaitTask(FetchOpeningPages(client, BookPages::ofCurrentBook(), std::move(progress)));
}

inline void fetchPage(HttpClient& client, ReaderPageState& state) {
    awaitTask(FetchPage(client, BookPages::ofCurrentBook(), state));
}

inline void useSite(const PublisherSite& site) {
    setInstallationValue(QStringLiteral("site/base"), site.baseUrl());
}

// A timeout for the cases that wait for it to pass: long beside an answer
// from this machine, short beside the suite's time; the shortest there is.
inline constexpr double kShortTimeoutSeconds = Installation::kShortestTimeoutSeconds;

inline void setTimeoutSeconds(double seconds) {
    setInstallationValue(QStringLiteral("site/timeout"), seconds);
}

// Makes catalogue row `row` the current book, as opening it in the library does.
inline const BookEntry& openBook(int row) {
    const BookEntry& book = BookCatalogue::builtInRows()[static_cast<std::size_t>(row - 1)];
    SetCurrentBook(book);
    appState().RemoteFolder = book.DefaultRemoteFolder;
    return book;
}

// The .jpg files in the page folder, by name.
inline QStringList pageFiles() {
    return QDir(Installation::pageFolderPath())
        .entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// Every file in the page folder but the installation's own.
inline QStringList strayFiles() {
    QStringList files =
        QDir(Installation::pageFolderPath()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    files.removeAll(QStringLiteral("paginora.ini"));
    files.removeAll(QStringLiteral("Internet.mid"));
    return files;
}

inline void removePageFiles() {
    for (const QString& name : pageFiles()) {
        QFile::remove(Installation::pageFolderFile(name));
    }
}

// A fault from its text form; a malformed text throws std::bad_optional_access.
inline SiteFault fault(const QString& faultText) {
    return SiteFault::parse(faultText).value();
}

// Before each test function: the installation points at `site` with the
// default timeout, the site shows no fault and its log is empty, and the page
// folder holds no page file.
inline void freshCase(PublisherSite& site) {
    useSite(site);
    setTimeoutSeconds(Installation::kDefaultTimeoutSeconds);
    site.clearFaults();
    site.clearRequests();
    removePageFiles();
}

}  // namespace SiteTest
