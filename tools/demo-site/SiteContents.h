#pragma once

#include "library/BookEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// One page image the site has: a book's row in the catalogue and a page number.
struct SitePage {
    int row = 0;
    int page = 0;
};

// What the publisher's site holds, by decoded path ("/scr/primi/Nomelibro 0.jpg"):
// for every book that has pages (rows 30 and 31 have none yet) its opening pages
// under /scr/primi/ and every page under /scr/<remote folder>/; the shop page and
// a home page. Everything else is the one fixed error document.
class SiteContents {
public:
    SiteContents();

    std::optional<SitePage> pageAt(const QString& path) const;
    const BookEntry& book(int row) const;

    const QByteArray& homePage() const { return homePage_; }
    static QByteArray shopPage();
    static QByteArray errorDocument();
    // A body that is a web page where an image was asked for.
    static QByteArray notAnImage();

    static QString openingPagePath(const BookEntry& book, int page);
    static QString bookPagePath(const BookEntry& book, int page);

private:
    QHash<QString, SitePage> pages_;
    QByteArray homePage_;
};
