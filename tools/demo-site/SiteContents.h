#pragma once

#include "library/BookEntry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// One page image the site has: a book's row in the catalogue and a page number.
struct SitePage {
    int row = 0;
    int page = 0;
};

// What the publisher's site holds for a catalogue of books, by decoded path
// ("/scr/primi/Nomelibro 0.jpg"): for every book that has pages (rows 30 and 31
// of the built-in catalogue have none yet) its opening pages under /scr/primi/
// and every page under /scr/<remote folder>/; the shop page and a home page.
// Everything else is the one fixed error document. Row n of a catalogue is its
// book n - 1; the tool and the demo site serve the built-in catalogue.
class SiteContents {
public:
    explicit SiteContents(const QList<BookEntry>& books = builtInBooks());

    std::optional<SitePage> pageAt(const QString& path) const;
    const BookEntry& book(int row) const;

    const QByteArray& homePage() const { return homePage_; }
    // The home page of a site of `books` that holds only the books of these
    // rows; the others are announced as coming soon.
    static QByteArray homePageFor(const QList<int>& rowsOnSite,
                                  const QList<BookEntry>& books = builtInBooks());
    // The rows of `books` that have pages (1 to 29 of the built-in catalogue).
    static QList<int> rowsWithPages(const QList<BookEntry>& books = builtInBooks());
    // The built-in catalogue, rows 1 to 31.
    static QList<BookEntry> builtInBooks();
    static QByteArray shopPage();
    static QByteArray errorDocument();
    // A body that is a web page where an image was asked for.
    static QByteArray notAnImage();
    // The login page of a captive portal (a hotel's Wi-Fi).
    static QByteArray portalPage();
    // `size` bytes of "VELMORA-" over and over, but for the first four: a
    // JPEG picture's start (FF D8 FF E0), so that it reads as one at first.
    static QByteArray fillerBody(qint64 size);
    // A JPEG picture of a few hundred bytes whose frame header claims
    // `claimed` pixels (each side at most 65535): what a decoder that trusts
    // the header allocates for is the whole claimed picture.
    static QByteArray hugePicture(QSize claimed, bool progressive);

    static QString openingPagePath(const BookEntry& book, int page);
    static QString bookPagePath(const BookEntry& book, int page);

private:
    QList<BookEntry> books_;
    QHash<QString, SitePage> pages_;
    QByteArray homePage_;
};
