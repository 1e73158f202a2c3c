#pragma once

#include <QString>

// How the publisher's site and the page folder name a book's pages. A page
// enters every name as its NumberText, blank included (" 12"); the blank is
// kept in file names on the disk and on the site, and percent-encoded on the
// wire by the HTTP client. The reader and the publisher's tool both name pages
// through these, so the two can never disagree.
namespace SiteLayout {

// FileStem + NumberText(page) + ".jpg": a page's file in the page folder, and
// an opening page's file on the site.
QString pageFileName(const QString& fileStem, const QString& pageText);

// The folder of every book's opening pages, "scr/primi", from the site's root.
QString openingPagesFolder();
// The folder of a book's pages, "scr/" + RemoteFolder, from the site's root.
QString bookPagesFolder(const QString& remoteFolder);

// "scr/primi/" + FileStem + NumberText(n) + ".jpg", from the site's root.
QString openingPagePath(const QString& fileStem, const QString& pageText);

// "scr/" + RemoteFolder + "/" + BookCode + NumberText(n) + ".jpg", from the site's root.
QString bookPagePath(const QString& remoteFolder, const QString& bookCode, const QString& pageText);

// A remote folder as paginora.ini names it, as the names of an address's
// path: each percent-encoded, so that a "#", "?" or "%" is a letter of the
// name; its slashes stay, and a blank is left to the HTTP client, as in every
// other name.
QString folderInAddress(const QString& remoteFolder);

// The paper-book shop page, from the site's root.
inline constexpr const char* kShopPage = "compralibri.html";

}  // namespace SiteLayout
