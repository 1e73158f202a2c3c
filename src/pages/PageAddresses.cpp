/*
 * Builds page paths and addresses by plain concatenation, the number forms going through the text
 * forms where both exist.
 */
#include "pages/PageAddresses.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/NumberText.h"

QString PageFilePath(int page) {
    return PageFilePath(NumberText(page));
}

// The text goes in unchanged, so "57" without its blank names another file than " 57".
QString PageFilePath(const QString& pageText) {
    return Installation::pageFolderFile(appState().FileStem + pageText + QStringLiteral(".jpg"));
}

QString OpeningPageUrl(int n) {
    return Installation::siteBase() + QStringLiteral("scr/primi/") + appState().FileStem +
           NumberText(n) + QStringLiteral(".jpg");
}

QString BookPageUrl(int n) {
    return BookPageUrl(NumberText(n));
}

// On the site the page is named by BookCode, on disk by FileStem.
QString BookPageUrl(const QString& pageText) {
    const AppState& s = appState();
    return Installation::siteBase() + QStringLiteral("scr/") + s.RemoteFolder + QLatin1Char('/') +
           s.BookCode + pageText + QStringLiteral(".jpg");
}
