#pragma once

// What the page tests share: the demo site in-process, the installation values
// pointing at it, and the current book taken from the catalogue.

#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace SiteTest {

inline void setInstallationValue(const QString& key, const QVariant& value) {
    QSettings settings(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                       QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    Installation::readSettings();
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
