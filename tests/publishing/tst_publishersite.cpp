/*
 * Runs one PublisherSite for the whole test run and compares its answers over HTTP with what
 * SiteContents, pageImage and RenderPageJpeg return when called directly. Table-driven tests come
 * in pairs: a slot ending in _data fills the rows, and the slot it is named after runs once for
 * each row, sending its request through rawRequest. Faults are added to the shared site before the
 * request they are meant to spoil, so cleanup() has to reset the site between rows. Requests also
 * leave entries in the site's log, which two tests read back. The fault syntax is checked
 * separately through SiteFault::parse, and the large-body test drives a socket of its own.
 */
#include "PageRenderer.h"
#include "PublisherSite.h"
#include "SiteContents.h"
#include "display/JpegDecoder.h"
#include "library/BookCatalogue.h"
#include "support/PeakMemory.h"
#include "support/RawHttp.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

#include <QtEndian>

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>

// The demo publisher site, spoken to over a bare socket.
class TestPublisherSite : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the other slots. If the site doesn't start, the failed check
    // here stops the run, so no later test has to ask whether there is a port to connect to.
    void initTestCase() { QVERIFY(site_.start()); }

    // Qt Test calls this after each test function and after each row of a table, also when a check
    // failed. A fault left behind would answer the next row's request, and leftover requests would
    // upset the exact comparisons of the log.
    void cleanup() {
        site_.clearFaults();
        site_.clearRequests();
        // logsEveryRequest points the site at a file in a QTemporaryDir, which is deleted when
        // that test returns, before this line runs.
        site_.setLogFile(QString());
    }

    void servesEveryPageAsAJpeg_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("page");
        // Rows count from 1 and pages from 0. Page 18 is the last one under /scr/primi/ for row 1;
        // the error table below asks for page 19 and expects a 404.
        QTest::newRow("first opening page")
            << QByteArray("/scr/primi/Lacasasullago%200.jpg") << 1 << 0;
        QTest::newRow("last opening page")
            << QByteArray("/scr/primi/Lacasasullago%2018.jpg") << 1 << 18;
        // %C3%A0 is the UTF-8 form of the accented a, two bytes for one letter. An address decoded
        // as Latin-1 would give two wrong letters and find no book.
        QTest::newRow("accented stem")
            << QByteArray("/scr/primi/Citt%C3%A0divetro%2024.jpg") << 6 << 24;
        // The same page as in the first row, under the book's other address. Both must give the
        // bytes of pageImage(1, 0).
        QTest::newRow("whole book, page 0")
            << QByteArray("/scr/libro01/001WK3DEGZ%200.jpg") << 1 << 0;
        QTest::newRow("whole book, an opening page")
            << QByteArray("/scr/libro01/001WK3DEGZ%2018.jpg") << 1 << 18;
        QTest::newRow("last page of book 29")
            << QByteArray("/scr/libro29/029S4JDY74%20314.jpg") << 29 << 314;
    }
    void servesEveryPageAsAJpeg() {
        QFETCH(QByteArray, target);
        QFETCH(int, row);
        QFETCH(int, page);
        RawAnswer answer = rawRequest(site_.port(), target);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.headers.value("content-type"), QByteArray("image/jpeg"));
        QCOMPARE(answer.body, site_.pageImage(row, page));
        // QBuffer works on the array it is given without copying it, which is why answer isn't
        // const and must outlive the reader.
        QBuffer buffer(&answer.body);
        QImageReader reader(&buffer);
        // No format is given to the reader, so it has to recognise the JPEG from the bytes
        // themselves, independently of the Content-Type header checked above.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(kPageWidth, kPageHeight));
    }

    // Same bytes for the same page, rendered afresh; other pages differ.
    void pagesAreTheSameEveryTime() {
        const auto rows = BookCatalogue::builtInRows();
        const QByteArray served = site_.pageImage(3, 40);
        // The list counts from 0 while pageImage counts from 1: rows[2] is row 3. The two checks
        // after this one change only the page, then only the row, so an image that ignored either
        // number would be caught.
        QCOMPARE(RenderPageJpeg(rows[2], 40), served);
        QVERIFY(site_.pageImage(3, 41) != served);
        QVERIFY(site_.pageImage(4, 40) != served);
    }

    void everyOtherAddressGetsTheOneErrorDocument_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("row 30") << QByteArray("GET")
                                << QByteArray("/scr/primi/Ilcustodedelfaro%200.jpg");
        QTest::newRow("row 31, whole book")
            << QByteArray("GET") << QByteArray("/scr/libro31/031DW8GDRN%200.jpg");
        QTest::newRow("past the opening pages")
            << QByteArray("GET") << QByteArray("/scr/primi/Lacasasullago%2019.jpg");
        QTest::newRow("past the last page")
            << QByteArray("GET") << QByteArray("/scr/libro01/001WK3DEGZ%20360.jpg");
        // The stem belongs to libro01 and page 1 exists there; only the folder is wrong. Folder
        // and stem have to belong to the same book.
        QTest::newRow("another book's folder")
            << QByteArray("GET") << QByteArray("/scr/libro02/001WK3DEGZ%201.jpg");
        QTest::newRow("no blank") << QByteArray("GET")
                                  << QByteArray("/scr/primi/Lacasasullago0.jpg");
        // A plus stands for a blank in form data, not in the path of an address, so here it is an
        // ordinary character and no file has that name.
        QTest::newRow("plus for the blank")
            << QByteArray("GET") << QByteArray("/scr/primi/Lacasasullago+0.jpg");
        QTest::newRow("a folder") << QByteArray("GET") << QByteArray("/scr/primi/");
        QTest::newRow("long address")
            << QByteArray("GET") << QByteArray("/" + QByteArray(600, 'x'));
        // This address answers 200 to a GET in the table of served pages, so the method alone
        // turns it into a 404.
        QTest::newRow("POST to a page")
            << QByteArray("POST") << QByteArray("/scr/primi/Lacasasullago%200.jpg");
    }
    void everyOtherAddressGetsTheOneErrorDocument() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        const RawAnswer answer = rawRequest(site_.port(), target, method);
        QCOMPARE(answer.status, 404);
        QCOMPARE(answer.body, SiteContents::errorDocument());
    }

    void homePageLinksEveryBook() {
        const RawAnswer answer = rawRequest(site_.port(), "/");
        QCOMPARE(answer.status, 200);
        const QString html = QString::fromUtf8(answer.body);
        // Goes through the books without pages too: their titles must be listed, but none of their
        // links may appear. That is why the link checks compare with onSite instead of simply
        // expecting true.
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            QVERIFY2(html.contains(book.Title.toHtmlEscaped()), qPrintable(book.Title));
            const bool onSite = book.PageCount > 0;
            const QString firstPage = href(SiteContents::openingPagePath(book, 0));
            QCOMPARE(html.contains(firstPage), onSite);
            // OpeningPages is itself a valid page number, the last of the opening pages, because
            // they start at page 0: a book with 18 has 19 of them, 0 to 18. The same holds for
            // PageCount in the next check.
            QCOMPARE(html.contains(href(SiteContents::openingPagePath(book, book.OpeningPages))),
                     onSite);
            QCOMPARE(html.contains(href(SiteContents::bookPagePath(book, book.PageCount))), onSite);
        }
        QVERIFY(html.contains(QStringLiteral("href=\"compralibri.html\"")));
    }

    // The log of requests keeps the most recent ones only, each target cut
    // short: its memory stays bounded whatever clients send.
    void theRequestLogIsBounded() {
        const QByteArray longTarget = "/" + QByteArray(6000, 'x');
        QCOMPARE(rawRequest(site_.port(), longTarget).status, 404);
        // The target sent has 6001 characters, the slash included. The logged one must have
        // exactly the permitted length, and the next line checks that it is the beginning that was
        // kept.
        QCOMPARE(site_.requests().last().target.size(), PublisherSite::kMaxLoggedTargetLength);
        QVERIFY(longTarget.startsWith(site_.requests().last().target.toUtf8()));

        // Removes the long request, so that the numbered ones below are the only entries and their
        // positions can be predicted.
        site_.clearRequests();
        constexpr int kExtra = 3;
        // With a limit of N, this sends /r0 to /r(N+2). The three oldest, /r0 to /r2, must have
        // fallen out, so the log starts at /r3 and ends at /r(N+2).
        for (int n = 0; n < PublisherSite::kMaxLoggedRequests + kExtra; ++n) {
            QCOMPARE(rawRequest(site_.port(), "/r" + QByteArray::number(n)).status, 404);
        }
        const QStringList log = site_.requestLog();
        QCOMPARE(log.size(), PublisherSite::kMaxLoggedRequests);
        QCOMPARE(log.first(), QStringLiteral("GET /r%1").arg(kExtra));
        QCOMPARE(log.last(),
                 QStringLiteral("GET /r%1").arg(PublisherSite::kMaxLoggedRequests + kExtra - 1));
    }

    // A link of the home page leads to the page it names.
    void homePageLinksWork() {
        // Index 5 is row 6, hence pageImage(6, 3) below. This book's stem has an accented letter,
        // so the link only works if the page and the server agree on UTF-8 and percent-encoding.
        const BookEntry& book = BookCatalogue::builtInRows()[5];
        const QString path = SiteContents::openingPagePath(book, 3);
        QVERIFY(QString::fromUtf8(rawRequest(site_.port(), "/").body).contains(href(path)));
        // The slash is excluded from encoding; as %2F it would no longer separate the folders.
        const QByteArray target = QUrl::toPercentEncoding(path, "/");
        QCOMPARE(rawRequest(site_.port(), target).body, site_.pageImage(6, 3));
    }

    void shopPage() {
        const RawAnswer answer = rawRequest(site_.port(), "/compralibri.html");
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.headers.value("content-type").startsWith("text/html"));
        QCOMPARE(answer.body, SiteContents::shopPage());
    }

    void faults_data() {
        QTest::addColumn<QString>("faultText");
        QTest::addColumn<bool>("received");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QByteArray>("body");
        // Must be the page that faults() requests, row 1 and page 4, since several rows expect its
        // bytes and its size.
        const QByteArray page = site_.pageImage(1, 4);
        const QByteArray large = SiteContents::fillerBody(3000000);
        QTest::newRow("delay, then the page")
            << "delay=20" << true << 200 << qint64(page.size()) << page;
        // A dropped request gets no answer at all, which rawRequest reports as not received, with
        // status 0 and a content length of -1.
        QTest::newRow("drop") << "drop" << false << 0 << qint64(-1) << QByteArray();
        QTest::newRow("empty") << "empty" << true << 200 << qint64(0) << QByteArray();
        // The header still announces the full size while only part of the body arrives; that
        // mismatch is how a client can tell the page was cut. Without an amount, half is sent,
        // rounded down: 500 bytes of 1001.
        QTest::newRow("truncate, half")
            << "truncate" << true << 200 << qint64(page.size()) << page.left(page.size() / 2);
        QTest::newRow("truncate, 1000 bytes")
            << "truncate=1000" << true << 200 << qint64(page.size()) << page.left(1000);
        QTest::newRow("not an image")
            << "notimage" << true << 200 << qint64(SiteContents::notAnImage().size())
            << SiteContents::notAnImage();
        QTest::newRow("large") << "large=3000000" << true << 200 << qint64(large.size()) << large;
        // Arrives in small pieces, yet must add up to exactly the same page and the same announced
        // size.
        QTest::newRow("trickle, the whole page")
            << "trickle=4096,every=1" << true << 200 << qint64(page.size()) << page;
        const QByteArray error = SiteContents::errorDocument();
        QTest::newRow("status, 503 by default")
            << "status" << true << 503 << qint64(error.size()) << error;
        QTest::newRow("status 407") << "status=407" << true << 407 << qint64(error.size()) << error;
    }
    void faults() {
        QFETCH(QString, faultText);
        QFETCH(bool, received);
        QFETCH(int, status);
        QFETCH(qint64, announced);
        QFETCH(QByteArray, body);
        // The fault must be in place before the request goes out. It is the only one at that
        // moment, because cleanup() has removed the previous row's; otherwise the older fault
        // would answer first.
        site_.addFault(SiteTest::fault(faultText));
        const RawAnswer answer = rawRequest(site_.port(), "/scr/primi/Lacasasullago%204.jpg");
        QCOMPARE(answer.received, received);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.contentLength(), announced);
        QCOMPARE(answer.body, body);
    }

    // The answers that are no page, as real sites send them: their status,
    // the header that tells what they are, and their body.
    void faultsThatAreNoPage_data() {
        QTest::addColumn<QString>("faultText");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("body");  // null: not looked at
        const QByteArray page = site_.pageImage(1, 4);
        const QByteArray half = page.left(page.size() / 2);
        const QByteArray error = SiteContents::errorDocument();
        // The last position in Content-Range is inclusive, hence the minus one: for a page of 1000
        // bytes the half is 500, and the header reads "bytes 0-499/1000".
        QTest::newRow("partial") << "partial" << 206 << QByteArray("content-range")
                                 << "bytes 0-" + QByteArray::number(half.size() - 1) + '/' +
                                        QByteArray::number(page.size())
                                 << half;
        QTest::newRow("portal") << "portal" << 302 << QByteArray("location")
                                << QByteArray(SiteFault::kPortalPath) << QByteArray();
        QTest::newRow("429 with a wait") << "status=429,retry=120" << 429
                                         << QByteArray("retry-after") << QByteArray("120") << error;
        // QByteArray("") is empty but not null, so the test does compare the body here and
        // requires it to be empty. A null array, as in the portal row, would skip that check.
        QTest::newRow("304") << "status=304" << 304 << QByteArray("content-type") << QByteArray()
                             << QByteArray("");
        QTest::newRow("gzip") << "gzip" << 200 << QByteArray("content-encoding")
                              << QByteArray("gzip") << QByteArray();
        QTest::newRow("deflate") << "deflate" << 200 << QByteArray("content-encoding")
                                 << QByteArray("deflate") << QByteArray();
        // Only the header is unusual: the body is the plain page, sent without any encoding.
        QTest::newRow("unknown encoding") << "badencoding" << 200 << QByteArray("content-encoding")
                                          << QByteArray("x-velmora") << page;
    }
    void faultsThatAreNoPage() {
        QFETCH(QString, faultText);
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, body);
        site_.addFault(SiteTest::fault(faultText));
        const RawAnswer answer = rawRequest(site_.port(), "/scr/primi/Lacasasullago%204.jpg");
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.headers.value(header), value);
        if (!body.isNull()) {
            QCOMPARE(answer.body, body);
        }
        if (header == "content-encoding" && value == "deflate") {
            // zlib's own wrapper, as Qt reads it after the length it expects.
            QByteArray sized(4, '\0');
            // qUncompress wants the unpacked size in front of the zlib data, as four bytes with
            // the highest first: 1000 becomes 00 00 03 E8. The answer lacks this prefix because it
            // is Qt's own addition and not part of HTTP's deflate.
            qToBigEndian(static_cast<quint32>(site_.pageImage(1, 4).size()), sized.data());
            QCOMPARE(qUncompress(sized + answer.body), site_.pageImage(1, 4));
        }
    }

    // The portal's login page is a web page, served to whoever follows the redirect.
    void thePortalServesItsLoginPage() {
        // The same constant is the Location expected in the portal row above, so the redirect and
        // the page it leads to can't drift apart.
        const RawAnswer answer = rawRequest(site_.port(), SiteFault::kPortalPath);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, SiteContents::portalPage());
    }

    void faultsKeepToTheirAddresses_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("faulted");
        QTest::newRow("page before the range")
            << QByteArray("/scr/primi/Lacasasullago%202.jpg") << false;
        QTest::newRow("first page of the range")
            << QByteArray("/scr/primi/Lacasasullago%203.jpg") << true;
        QTest::newRow("last page of the range")
            << QByteArray("/scr/primi/Lacasasullago%204.jpg") << true;
        QTest::newRow("page after the range")
            << QByteArray("/scr/primi/Lacasasullago%205.jpg") << false;
        QTest::newRow("another book")
            << QByteArray("/scr/primi/Ilsilenziodellemaree%203.jpg") << false;
        // Page 3 of the same book and within the range, but under its whole-book address. The
        // prefix is matched against the address, not the book, so this page stays intact.
        QTest::newRow("outside the prefix")
            << QByteArray("/scr/libro01/001WK3DEGZ%203.jpg") << false;
        QTest::newRow("not a page") << QByteArray("/compralibri.html") << false;
    }
    void faultsKeepToTheirAddresses() {
        QFETCH(QByteArray, target);
        QFETCH(bool, faulted);
        // Prefix and page range must both match, and the range includes both ends: 3-4 covers
        // pages 3 and 4.
        site_.addFault(
            SiteTest::fault(QStringLiteral("notimage,prefix=/scr/primi/Lacasasullago,pages=3-4")));
        const RawAnswer answer = rawRequest(site_.port(), target);
        QCOMPARE(answer.body == SiteContents::notAnImage(), faulted);
    }

    // The first fault that answers wins; delays add up before it.
    void firstAnsweringFaultWins() {
        // For page 1 the delay lets the request go on and "empty" answers, so "notimage" is never
        // reached. For page 2 "empty" is out of its range, and the request falls through to
        // "notimage".
        site_.addFault(SiteTest::fault(QStringLiteral("delay=10")));
        site_.addFault(SiteTest::fault(QStringLiteral("empty,pages=1")));
        site_.addFault(SiteTest::fault(QStringLiteral("notimage")));
        QCOMPARE(rawRequest(site_.port(), "/scr/primi/Lacasasullago%201.jpg").contentLength(), 0);
        QCOMPARE(rawRequest(site_.port(), "/scr/primi/Lacasasullago%202.jpg").body,
                 SiteContents::notAnImage());
    }

    void parsesFaults_data() {
        QTest::addColumn<QString>("faultText");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<qint64>("everyMs");
        // Adds a row that must parse. The kind is stored as an int to match its column, -1 for
        // both pages means that no range was given, and everyMs only has to be passed where the
        // text sets it.
        auto row = [](const char* name, const QString& faultText, SiteFault::Kind kind,
                      qint64 amount, const QString& prefix, int first, int last,
                      qint64 everyMs = SiteFault::kDefaultTrickleEveryMs) {
            QTest::newRow(name) << faultText << true << int(kind) << amount << prefix << first
                                << last << everyMs;
        };
        row("delay", "delay=2000", SiteFault::Kind::Delay, 2000, "", -1, -1);
        row("drop", "drop", SiteFault::Kind::Drop, 0, "", -1, -1);
        row("empty", "empty", SiteFault::Kind::Empty, 0, "", -1, -1);
        row("notimage", "notimage", SiteFault::Kind::NotImage, 0, "", -1, -1);
        row("truncate with scope", "truncate=10,prefix=/scr/primi/,pages=3-5",
            SiteFault::Kind::Truncate, 10, "/scr/primi/", 3, 5);
        // A single number is a range of one page: first and last are both 7.
        row("large, one page", "large,pages=7", SiteFault::Kind::Large, 0, "", 7, 7);
        row("endless", "endless,prefix=/scr/", SiteFault::Kind::Endless, 0, "/scr/", -1, -1);
        row("trickle", "trickle", SiteFault::Kind::Trickle, 0, "", -1, -1);
        row("trickle, paced", "trickle=100,every=250,pages=2", SiteFault::Kind::Trickle, 100, "", 2,
            2, 250);
        row("huge", "huge", SiteFault::Kind::Huge, 0, "", -1, -1);
        // JPEG stores width and height in 16 bits each, so 65535 is the largest side a header can
        // claim; 65536 is among the refused texts below.
        row("huge, the largest", "huge=65535,pages=0-1", SiteFault::Kind::Huge, 65535, "", 0, 1);
        // Without a number the amount stays 0. The 503 that the faults table expects is therefore
        // not filled in by parsing.
        row("status", "status", SiteFault::Kind::Status, 0, "", -1, -1);
        row("status 200, the lowest", "status=200", SiteFault::Kind::Status, 200, "", -1, -1);
        row("status 599, the highest", "status=599,pages=4", SiteFault::Kind::Status, 599, "", 4,
            4);
        // The row helper has no column for the wait; parsesFaults() checks the 30 seconds itself.
        row("status with a wait", "status=429,retry=30", SiteFault::Kind::Status, 429, "", -1, -1);
        row("partial", "partial,pages=2", SiteFault::Kind::Partial, 0, "", 2, 2);
        row("portal", "portal", SiteFault::Kind::Portal, 0, "", -1, -1);
        row("gzip", "gzip,prefix=/scr/", SiteFault::Kind::Gzip, 0, "/scr/", -1, -1);
        row("deflate", "deflate", SiteFault::Kind::Deflate, 0, "", -1, -1);
        row("badencoding", "badencoding", SiteFault::Kind::BadEncoding, 0, "", -1, -1);
        // Each text must be refused as a whole, even when it begins with a valid fault such as
        // "drop": a misspelt option should not quietly give a fault with a wider scope.
        for (const char* bad :
             {"status=429,retry=-1", "status=429,retry=soon", "huge=65536", "status=199",
              "status=600", "", "slow", "delay=-1", "delay=abc", "drop,pages=5-3",
              "drop,prefix=scr", "drop,colour=red", "drop,pages=x", "drop,pages=1-2-3",
              "trickle,every=x", "trickle,every=-5"}) {
            // The values after "false" only fill the columns; parsesFaults() returns before it
            // reads them.
            QTest::newRow(bad) << QString::fromLatin1(bad) << false << 0 << qint64(0) << QString()
                               << 0 << 0 << qint64(0);
        }
    }
    void parsesFaults() {
        QFETCH(QString, faultText);
        QFETCH(bool, valid);
        const auto fault = SiteFault::parse(faultText);
        QCOMPARE(fault.has_value(), valid);
        // There is no fault to look into when parsing failed, and using the empty optional below
        // would be undefined behaviour.
        if (!valid) {
            return;
        }
        // QTEST fetches the named column and compares it with the value, so the types must be the
        // same; this is why the kind is converted to int here too.
        QTEST(int(fault->kind), "kind");
        QTEST(fault->amount, "amount");
        QTEST(fault->pathPrefix, "prefix");
        QTEST(fault->firstPage, "firstPage");
        QTEST(fault->lastPage, "lastPage");
        QTEST(fault->everyMs, "everyMs");
        // Only one valid row sets a wait, and it is 30; the others must report -1. A new valid row
        // with another wait would need a column of its own.
        QCOMPARE(fault->retryAfterSeconds,
                 faultText.contains(QLatin1String("retry=")) ? 30 : qint64(-1));
    }

    // A few hundred bytes whose header claims far more pixels than any page.
    void servesAPictureThatClaimsAHugeSize() {
        // 65500 by 65500 is about 4.29 billion pixels, some 17 GB at four bytes each, so the test
        // asks only for the size and never decodes the picture.
        site_.addFault(SiteTest::fault(QStringLiteral("huge=65500,pages=1")));
        const RawAnswer answer = rawRequest(site_.port(), "/scr/primi/Lacasasullago%201.jpg");
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() < 1024);
        QByteArray bytes = answer.body;
        QBuffer body(&bytes);
        QVERIFY(body.open(QIODevice::ReadOnly));
        QCOMPARE(JpegDecoder::size(body), QSize(65500, 65500));
        // Other pages as ever.
        QCOMPARE(rawRequest(site_.port(), "/scr/primi/Lacasasullago%202.jpg").body,
                 RenderPageJpeg(BookCatalogue::builtInRows()[0], 2));
    }

    // Requests are logged as they came over the wire, dropped ones included,
    // in memory and in the log file.
    void logsEveryRequest() {
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("requests.log"));
        site_.setLogFile(logFile);
        site_.addFault(SiteTest::fault(QStringLiteral("drop,prefix=/gone")));
        rawRequest(site_.port(), "/scr/primi/Lacasasullago%200.jpg");
        // The fault drops this request without an answer, yet it must be in the log at its place
        // in the order.
        rawRequest(site_.port(), "/gone");
        rawRequest(site_.port(), "/compralibri.html", "POST");
        // Control bytes are logged percent-encoded: a line stays one line.
        rawRequest(site_.port(), "/a\x1b[31mred\x01\x7f");
        // Targets stay as they were sent: %20 is not decoded. Only the control bytes are
        // rewritten, 0x1b as %1B and 0x7f as %7F, while the printable [ stays.
        const QStringList expected = {
            QStringLiteral("GET /scr/primi/Lacasasullago%200.jpg"),
            QStringLiteral("GET /gone"),
            QStringLiteral("POST /compralibri.html"),
            QStringLiteral("GET /a%1B[31mred%01%7F"),
        };
        QCOMPARE(site_.requestLog(), expected);
        // The file ends every line with a newline, the last one included, hence the one added
        // after the join.
        QCOMPARE(QString::fromUtf8(TestFiles::read(logFile)),
                 expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    // A request for many ranges of a page is refused, with no body: each
    // range would repeat the page. A few ranges are served.
    void manyRangesAreRefused_data() {
        QTest::addColumn<int>("ranges");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("atMostBytes");
        QTest::newRow("one") << 1 << 206 << 100;
        // Eight ranges of 100 bytes are 800 bytes of page; the rest of the allowance is for the
        // headers that a multipart answer puts around each range. Eight is the most that is
        // served, and nine is the first number refused.
        QTest::newRow("eight") << 8 << 206 << 8 * 1024;
        QTest::newRow("nine") << 9 << 416 << 0;
        QTest::newRow("four hundred") << 400 << 416 << 0;
    }
    void manyRangesAreRefused() {
        QFETCH(int, ranges);
        QFETCH(int, status);
        QFETCH(int, atMostBytes);
        QByteArrayList each;
        for (int n = 0; n < ranges; ++n) {
            // Both ends of a byte range count, so 0-99 is 100 bytes, exactly the limit in the row
            // with one range.
            each << "0-99";
        }
        const RawAnswer answer = rawRequest(site_.port(), "/scr/primi/Lacasasullago%201.jpg", "GET",
                                            "Range: bytes=" + each.join(',') + "\r\n");
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.body.size() <= atMostBytes,
                 qPrintable(QString::number(answer.body.size())));
    }

    // A request body, which the site never uses, is not kept: a large one is
    // refused and read past, memory bounded.
    void aLargeRequestBodyIsNotKept() {
        // 64 MiB, sent in blocks of 1 MiB. The peak may grow by less than a quarter of it, 16 MiB,
        // which a site that kept the body would exceed.
        constexpr qint64 kPosted = 64LL * 1024 * 1024;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(site_.port()));
        QVERIFY(socket.waitForConnected(5000));
        // The site runs in this process, so its memory counts here. The peak has to be reset
        // before it is read: a higher one from an earlier test would hide any growth.
        QVERIFY(resetPeakResident());
        const qint64 peakBefore = peakResidentBytes();
        socket.write("POST /compralibri.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                     QByteArray::number(kPosted) + "\r\nConnection: close\r\n\r\n");
        const QByteArray block(1024 * 1024, 'x');
        for (qint64 sent = 0; sent < kPosted; sent += block.size()) {
            socket.write(block);
            // Waits until each block has left before queuing the next. Otherwise the socket's own
            // buffer could hold the whole body in this same process and be mistaken for memory
            // used by the site. The loop also ends if the site closes the connection.
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState) {
                socket.waitForBytesWritten(10000);
            }
        }
        QByteArray answer;
        // The request asks for the connection to be closed, so the wait fails once the whole
        // answer has been read, or after ten seconds of silence.
        while (socket.waitForReadyRead(10000)) {
            answer += socket.readAll();
        }
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(40).constData());
        QVERIFY2(peakResidentBytes() - peakBefore < kPosted / 4,
                 qPrintable(QString::number(peakResidentBytes() - peakBefore)));
    }

private:
    // Links are relative to the home page.
    static QString href(const QString& path) {
        // "/scr/primi/Lacasasullago 0.jpg" becomes href="scr/primi/Lacasasullago%200.jpg". The
        // path must go in with a single arg() call: a second one would take the %20 in it for a
        // place marker.
        return QStringLiteral("href=\"%1\"")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(path.mid(1), "/")));
    }

    // Shared by all the tests, along with its faults, its request log and its log file. The port
    // is read from it for each request, since it is known only once the site has started.
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestPublisherSite)
#include "tst_publishersite.moc"
