/*
 * Builds what the demo site answers with: a lookup from decoded request path to catalogue row and
 * page number, and the bodies of its web pages and of some faulty answers. The constructor walks
 * the books and enters the path of each page, so pageAt is one hash lookup and a miss means that
 * the path is no page. The same two path functions make the hash keys and the links of the home
 * page, which keeps both in step. The home page is built once and kept; the static body functions
 * need no object. Page images are not drawn here, only named by row and number.
 */
#include "SiteContents.h"

#include "PageJpeg.h"

#include "app/NumberText.h"
#include "library/BookCatalogue.h"
#include "pages/SiteLayout.h"

#include <QImage>
#include <QUrl>
#include <algorithm>

namespace {

// The constructor and rowsWithPages share this test, so the books linked on the site's home page
// are the ones whose paths are in the hash.
bool isOnSite(const BookEntry& book) {
    return book.PageCount > 0;
}

// Relative to the home page, so that the site works under any path.
QString link(const QString& path, const QString& text) {
    // The slash is kept out of the escaping so that folders stay folders, while a blank is
    // escaped: "/scr/primi/Nomelibro 0.jpg" becomes "scr/primi/Nomelibro%200.jpg".
    const QString href =
        QString::fromLatin1(QUrl::toPercentEncoding(path.mid(path.startsWith(u'/') ? 1 : 0), "/"));
    // Both values go in with one arg call, which does not look for markers in the text it inserts.
    // With chained calls, an escape in href such as %2C would be taken for the marker %2.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href, text.toHtmlEscaped());
}

// Page 0 counts too, so lastPage 3 gives four links, 0 to 3. The caller picks the kind of address
// through pathOf.
QString pageLinks(const BookEntry& book, int lastPage, QString (*pathOf)(const BookEntry&, int)) {
    QString links;
    for (int n = 0; n <= lastPage; ++n) {
        links += link(pathOf(book, n), QString::number(n)) + QLatin1Char(' ');
    }
    return links;
}

QByteArray makeHomePage(const QList<int>& rowsOnSite, const QList<BookEntry>& books) {
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
        "<title>VELMORA - i romanzi di Morvani</title></head><body>\n"
        "<h1>VELMORA</h1>\n<p>I romanzi di Morvani, pagina per pagina. "
        "<a href=\"compralibri.html\">Libri di carta</a></p>\n<ol>\n");
    for (int i = 0; i < books.size(); ++i) {
        const BookEntry& book = books[i];
        html += QStringLiteral("<li><h2>%1</h2>\n").arg(book.Title.toHtmlEscaped());
        // Rows count from 1 and the list from 0, so books[0] is row 1. Only rowsOnSite decides: a
        // book that has pages but is not named there is still announced as coming.
        if (!rowsOnSite.contains(i + 1)) {
            html += QStringLiteral("<p>Di prossima pubblicazione.</p></li>\n");
            continue;
        }
        html += QStringLiteral("<p>Prime pagine: %1</p>\n<p>Il libro: %2</p></li>\n")
                    .arg(pageLinks(book, book.OpeningPages, SiteContents::openingPagePath),
                         pageLinks(book, book.PageCount, SiteContents::bookPagePath));
    }
    html += QStringLiteral("</ol>\n</body></html>\n");
    return html.toUtf8();
}

}  // namespace

// The rows are places in the whole catalogue, in rising order: page counts of 12, 0 and 5 give
// rows 1 and 3.
QList<int> SiteContents::rowsWithPages(const QList<BookEntry>& books) {
    QList<int> rows;
    for (int i = 0; i < books.size(); ++i) {
        if (isOnSite(books[i])) {
            rows << i + 1;
        }
    }
    return rows;
}

// Pass only rows with pages: a book with PageCount 0 would still get a link to page 0, which the
// constructor enters for no such book.
QByteArray SiteContents::homePageFor(const QList<int>& rowsOnSite, const QList<BookEntry>& books) {
    return makeHomePage(rowsOnSite, books);
}

QList<BookEntry> SiteContents::builtInBooks() {
    const auto rows = BookCatalogue::builtInRows();
    return QList<BookEntry>(rows.begin(), rows.end());
}

SiteContents::SiteContents(const QList<BookEntry>& books)
    : books_(books), homePage_(makeHomePage(rowsWithPages(books), books)) {
    for (int i = 0; i < books_.size(); ++i) {
        const BookEntry& book = books_[i];
        if (!isOnSite(book)) {
            continue;
        }
        // Opening page 2 and book page 2 get the same SitePage, so both addresses lead to one
        // image.
        for (int n = 0; n <= book.OpeningPages; ++n) {
            pages_.insert(openingPagePath(book, n), SitePage{i + 1, n});
        }
        // The range includes both ends: a PageCount of 120 enters 121 paths.
        for (int n = 0; n <= book.PageCount; ++n) {
            pages_.insert(bookPagePath(book, n), SitePage{i + 1, n});
        }
    }
}

// The path must match a key exactly: decoded, with its leading slash and in the same case.
std::optional<SitePage> SiteContents::pageAt(const QString& path) const {
    const auto found = pages_.constFind(path);
    if (found == pages_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// The row must be from 1 to the number of books; it is not checked here. The reference points into
// books_ and lasts only as long as this object.
const BookEntry& SiteContents::book(int row) const {
    return books_[row - 1];
}

QString SiteContents::openingPagePath(const BookEntry& book, int page) {
    return QLatin1Char('/') + SiteLayout::openingPagePath(book.FileStem, NumberText(page));
}

QString SiteContents::bookPagePath(const BookEntry& book, int page) {
    return QLatin1Char('/') +
           SiteLayout::bookPagePath(book.DefaultRemoteFolder, book.BookCode, NumberText(page));
}

QByteArray SiteContents::shopPage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
        "<title>VELMORA - libri di carta</title></head><body>\n"
        "<h1>I romanzi di Morvani su carta</h1>\n"
        "<p>Ogni romanzo del catalogo VELMORA si pu\xc3\xb2 ordinare anche stampato, "
        "in brossura, con spedizione in tutta Italia.</p>\n"
        "<p>Scrivete a <a href=\"mailto:ordini@velmora.example\">ordini@velmora.example</a> "
        "indicando il titolo e l'indirizzo di consegna.</p>\n"
        "<p><a href=\"./\">Torna al catalogo</a></p>\n</body></html>\n");
}

QByteArray SiteContents::errorDocument() {
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
        "<title>404 - Pagina non trovata</title></head><body>\n"
        "<h1>Pagina non trovata</h1>\n"
        "<p>L'indirizzo richiesto non esiste su questo sito.</p>\n</body></html>\n");
}

QByteArray SiteContents::notAnImage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
        "<title>Manutenzione</title></head><body>\n"
        "<h1>Sito in manutenzione</h1>\n<p>Riprovate tra qualche minuto.</p>\n"
        "</body></html>\n");
}

QByteArray SiteContents::portalPage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
        "<title>Accesso Wi-Fi</title></head><body>\n"
        "<h1>Benvenuti all'Hotel Miramare</h1>\n"
        "<form method=\"post\"><p>Numero di camera: <input name=\"camera\"></p>"
        "<p><button>Accedi a Internet</button></p></form>\n</body></html>\n");
}

QByteArray SiteContents::fillerBody(qint64 size) {
    // One copy more than size / 8 covers the remainder: size 20 takes 3 copies, 24 bytes, which
    // are then cut to 20.
    QByteArray body = QByteArray("VELMORA-").repeated(static_cast<qsizetype>(size / 8 + 1));
    body.truncate(static_cast<qsizetype>(size));
    body.replace(0, std::min<qsizetype>(4, body.size()), QByteArray("\xFF\xD8\xFF\xE0", 4));
    return body;
}

// Encodes a real picture of 16 x 16 pixels and then overwrites only the sides in its header, so
// the file stays small whatever size it claims.
QByteArray SiteContents::hugePicture(QSize claimed, bool progressive) {
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray bytes = writeJpeg(picture, -1, progressive);
    // The frame header: marker, length, precision, then the lines and the
    // samples per line, two bytes each, most significant first.
    const qsizetype frame = bytes.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
    const int sides[] = {claimed.height(), claimed.width()};
    for (int i = 0; i < 2; ++i) {
        // Two bytes of marker, two of length and one of precision put the height at frame + 5 and
        // the width at frame + 7. A side of 16000 is 0x3E80 and is written as 3E 80. Only the low
        // 16 bits are kept, hence the limit of 65535.
        bytes[frame + 5 + 2 * i] = static_cast<char>((sides[i] >> 8) & 0xFF);
        bytes[frame + 6 + 2 * i] = static_cast<char>(sides[i] & 0xFF);
    }
    return bytes;
}
