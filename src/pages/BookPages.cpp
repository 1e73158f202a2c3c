/*
 * Joins a book's names with the page folder or the site's base into file paths and addresses,
 * leaving the layout of each name to SiteLayout; overloads that take a number turn it into text
 * and call those that take text.
 */
#include "pages/BookPages.h"

#include "app/AppState.h"
#include "app/Installation.h"
#include "app/NumberText.h"
#include "pages/SiteLayout.h"

#include <utility>

BookPages::BookPages(Book book, QString pageFolder, QString siteBase)
    : book_(std::move(book)), pageFolder_(std::move(pageFolder)), siteBase_(std::move(siteBase)) {}

BookPages BookPages::ofCurrentBook() {
    const AppState& s = appState();
    // The braces fill Book by position: keep them in the order of its fields, as two strings
    // swapped would still compile.
    return BookPages({s.FileStem, s.BookCode, s.RemoteFolder, s.OpeningPages},
                     Installation::pageFolderPath(), Installation::siteBase());
}

QString BookPages::filePath(int page) const {
    return filePath(NumberText(page));
}

QString BookPages::filePath(const QString& pageText) const {
    return pageFolder_ + SiteLayout::pageFileName(book_.fileStem, pageText);
}

QString BookPages::openingPageUrl(int n) const {
    return siteBase_ + SiteLayout::openingPagePath(book_.fileStem, NumberText(n));
}

QString BookPages::bookPageUrl(int n) const {
    return bookPageUrl(NumberText(n));
}

QString BookPages::bookPageUrl(const QString& pageText) const {
    return siteBase_ + SiteLayout::bookPagePath(SiteLayout::folderInAddress(book_.remoteFolder),
                                                book_.bookCode, pageText);
}
