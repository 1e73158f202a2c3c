#pragma once

#include <QString>

// Names and addresses of page images, composed from the current book in
// AppState as it stands at the call and from the installation's site base.
// A page enters them as its NumberText, blank included; the blank is kept in
// file names and percent-encoded on the wire by HttpClient.

// Full path of a page's file in the page folder: FileStem + NumberText(page) + ".jpg".
QString PageFilePath(int page);
// The same file for a page given by its text (" 57").
QString PageFilePath(const QString& pageText);

// SiteBase + "scr/primi/" + FileStem + NumberText(n) + ".jpg"
QString OpeningPageUrl(int n);

// SiteBase + "scr/" + RemoteFolder + "/" + BookCode + NumberText(n) + ".jpg"
QString BookPageUrl(int n);
// The same address for a page given by its text.
QString BookPageUrl(const QString& pageText);
