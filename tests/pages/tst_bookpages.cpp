/*
 * Checks the names and addresses BookPages makes against written-out literals, and checks what
 * reaches the wire through the request log of an in-process site. The cases share that one site,
 * the application state and the installation's paginora.ini. A case that needs a book first makes
 * a catalogue row current, because the pages are built from that state. Addresses are compared
 * twice: as text, with blanks and accents as they are, and as the percent-encoded target of the
 * logged GET.
 */
#include "PublisherSite.h"
#include "app/NumberText.h"
#include "net/HttpClient.h"
#include "net/TransferError.h"
#include "pages/BookPages.h"
#include "pages/SiteLayout.h"
#include "support/SiteTestSupport.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

// A book's page files and page addresses, the site's paths they are made of,
// and how the addresses go over the wire.
class TestBookPages : public QObject {
    Q_OBJECT

private slots:
    // The site is started once and serves the whole run. If it fails to start, Qt Test skips the
    // test functions instead of letting each fail by itself.
    void initTestCase() { QVERIFY(site_.start()); }

    // Qt Test calls this before each data row too, not just before each function. The exact
    // comparisons of the request log depend on that: a row finds its own requests there and none
    // of the row before. It also undoes the site address and the settings a case has left in
    // paginora.ini.
    void init() { SiteTest::freshCase(site_); }

    // Pages 0, 7, 57 and 128 cover one, two and three digits and the zero. The "Path" columns are
    // relative and unencoded, to be joined to the base address; the "Target" columns are what the
    // request line must carry, with a leading slash and the blank as %20.
    void namesAndAddresses_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("openingPath");
        QTest::addColumn<QString>("bookPath");
        QTest::addColumn<QString>("openingTarget");
        QTest::addColumn<QString>("bookTarget");
        QTest::newRow("page 0") << 1 << 0 << "Lacasasullago 0.jpg"
                                << "scr/primi/Lacasasullago 0.jpg"
                                << "scr/libro01/001WK3DEGZ 0.jpg"
                                << "/scr/primi/Lacasasullago%200.jpg"
                                << "/scr/libro01/001WK3DEGZ%200.jpg";
        QTest::newRow("page 7") << 1 << 7 << "Lacasasullago 7.jpg"
                                << "scr/primi/Lacasasullago 7.jpg"
                                << "scr/libro01/001WK3DEGZ 7.jpg"
                                << "/scr/primi/Lacasasullago%207.jpg"
                                << "/scr/libro01/001WK3DEGZ%207.jpg";
        QTest::newRow("page 57") << 1 << 57 << "Lacasasullago 57.jpg"
                                 << "scr/primi/Lacasasullago 57.jpg"
                                 << "scr/libro01/001WK3DEGZ 57.jpg"
                                 << "/scr/primi/Lacasasullago%2057.jpg"
                                 << "/scr/libro01/001WK3DEGZ%2057.jpg";
        QTest::newRow("page 128") << 1 << 128 << "Lacasasullago 128.jpg"
                                  << "scr/primi/Lacasasullago 128.jpg"
                                  << "scr/libro01/001WK3DEGZ 128.jpg"
                                  << "/scr/primi/Lacasasullago%20128.jpg"
                                  << "/scr/libro01/001WK3DEGZ%20128.jpg";
        // Row 6 is the sixth entry, index 5, as openBook counts from 1. The "à" is two bytes in
        // UTF-8, C3 A0, so it goes out as %C3%A0, while the file name keeps the letter itself.
        QTest::newRow("accented stem") << 6 << 12 << "Cittàdivetro 12.jpg"
                                       << "scr/primi/Cittàdivetro 12.jpg"
                                       << "scr/libro06/006ZVRMRFV 12.jpg"
                                       << "/scr/primi/Citt%C3%A0divetro%2012.jpg"
                                       << "/scr/libro06/006ZVRMRFV%2012.jpg";
    }
    void namesAndAddresses() {
        QFETCH(int, row);
        QFETCH(int, page);
        QFETCH(QString, fileName);
        QFETCH(QString, openingPath);
        QFETCH(QString, bookPath);
        QFETCH(QString, openingTarget);
        QFETCH(QString, bookTarget);
        const BookEntry& book = SiteTest::openBook(row);
        const BookPages pages = BookPages::ofCurrentBook();
        QCOMPARE(pages.openingPages(), book.OpeningPages);
        QCOMPARE(pages.filePath(page), Installation::pageFolderPath() + fileName);
        // Joined without a separator, as the base address ends in a slash and the path begins
        // without one.
        QCOMPARE(pages.openingPageUrl(page), site_.baseUrl() + openingPath);
        QCOMPARE(pages.bookPageUrl(page), site_.baseUrl() + bookPath);
        // A page can be given as a number or as its text; both must lead to the same name. The
        // text from NumberText brings its own leading blank, which is the one in "Lacasasullago
        // 7.jpg".
        QCOMPARE(pages.bookPageUrl(NumberText(page)), pages.bookPageUrl(page));
        QCOMPARE(pages.filePath(NumberText(page)), pages.filePath(page));

        // The publisher's tool names the same paths on its side.
        const QString pageText = NumberText(page);
        QCOMPARE(SiteLayout::pageFileName(book.FileStem, pageText), fileName);
        QCOMPARE(SiteLayout::openingPagePath(book.FileStem, pageText), openingPath);
        QCOMPARE(SiteLayout::bookPagePath(book.DefaultRemoteFolder, book.BookCode, pageText),
                 bookPath);

        // What is asked for, not what comes back: a page past a book's
        // opening pages is not among them.
        HttpClient client;
        // Swallows a failed transfer so that the second request is still made and the log can be
        // compared. Row 1 has 18 opening pages, so page 57 fails under scr/primi, yet its request
        // counts. Other exceptions still get through and fail the test.
        const auto ask = [&client](const QString& address) {
            try {
                SiteTest::fetch(client, address);
            } catch (const TransferError&) {
            }
        };
        ask(pages.openingPageUrl(page));
        ask(pages.bookPageUrl(page));
        // Compares the whole log, so the order matters and an extra request, such as a retry,
        // would fail the row.
        QCOMPARE(site_.requestLog(), QStringList({QStringLiteral("GET ") + openingTarget,
                                                  QStringLiteral("GET ") + bookTarget}));
    }

    // A remote folder as paginora.ini has it is one name of the address,
    // whatever its letters: a "#", "?" or "%" in it is sent encoded and never
    // ends the path. A base without its trailing slash is a folder all the same.
    void aRemoteFolderIsANameInTheAddress_data() {
        // A byte array, so that a row states the exact bytes put into the file. The rows must
        // spell out QByteArray: Qt Test stores a bare literal as a QString, which does not match
        // this column.
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("slash");
        QTest::addColumn<QString>("target");
        QTest::newRow("plain") << QByteArray("libro01") << true
                               << "/scr/libro01/001WK3DEGZ%2080.jpg";
        QTest::newRow("a hash") << QByteArray("lib#ro") << true
                                << "/scr/lib%23ro/001WK3DEGZ%2080.jpg";
        QTest::newRow("a question mark")
            << QByteArray("lib?ro") << true << "/scr/lib%3Fro/001WK3DEGZ%2080.jpg";
        // The folder's name really contains "%25". Its percent sign is encoded in turn, giving
        // "100%2525"; taking the name for already encoded text would send "100%25" and ask for a
        // different folder.
        QTest::newRow("a percent")
            << QByteArray("100%25") << true << "/scr/100%2525/001WK3DEGZ%2080.jpg";
        QTest::newRow("a blank") << QByteArray("libro uno") << true
                                 << "/scr/libro%20uno/001WK3DEGZ%2080.jpg";
        // The slash is the exception among these characters: it stays a separator and is not sent
        // as %2F.
        QTest::newRow("a folder within")
            << QByteArray("2024/libro01") << true << "/scr/2024/libro01/001WK3DEGZ%2080.jpg";
        QTest::newRow("accented") << QByteArray("libr\xC3\xB2") << true
                                  << "/scr/libr%C3%B2/001WK3DEGZ%2080.jpg";
        QTest::newRow("base without its slash")
            << QByteArray("libro01") << false << "/scr/libro01/001WK3DEGZ%2080.jpg";
    }
    void aRemoteFolderIsANameInTheAddress() {
        QFETCH(QByteArray, folder);
        QFETCH(bool, slash);
        QFETCH(QString, target);
        const BookEntry& book = SiteTest::openBook(1);
        QString base = site_.baseUrl();
        if (!slash) {
            // Makes sure that the character chopped off is the slash and not the last digit of the
            // port.
            QVERIFY(base.endsWith(u'/'));
            base.chop(1);
        }
        // Written directly, not through setInstallationValue, so the folder stands in the file
        // byte for byte as in the row. The entry's key is the book's title, the same one the
        // lookup below uses.
        QVERIFY(TestFiles::write(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                                 "[site]\nbase=" + base.toUtf8() + "\n[folders]\n" +
                                     book.Title.toUtf8() + '=' + folder + '\n'));
        // Needed here because writing the file by hand does not make the installation read it
        // again, as setInstallationValue does.
        Installation::readSettings();
        // Replaces the default folder openBook has set, so it must come after that call and before
        // the pages are made. A title without an entry gives an empty folder, which the next
        // comparison reports.
        appState().RemoteFolder = Installation::remoteFolderFor(book.Title).value_or(QString());
        QCOMPARE(appState().RemoteFolder, QString::fromUtf8(folder));

        HttpClient client;
        // Stays empty when the page arrives, so success and failure can be compared in one step
        // below.
        std::optional<TransferFailure::Reason> failed;
        try {
            SiteTest::fetch(client, BookPages::ofCurrentBook().bookPageUrl(80));
        } catch (const TransferError& error) {
            failed = error.reason();
        }
        QCOMPARE(site_.requestLog(), QStringList{QStringLiteral("GET ") + target});
        // The demo site has the book in its own folder only: elsewhere the
        // address asked for holds no page.
        const bool itsOwnFolder = folder == book.DefaultRemoteFolder.toUtf8();
        // "libro01", with or without the base's slash, must bring the page; "lib#ro" and the other
        // folders must end in NotOnSite.
        QCOMPARE(failed,
                 itsOwnFolder ? std::nullopt : std::optional(TransferFailure::Reason::NotOnSite));
    }

    // The names come from the current book and the installation values as
    // they are when the pages are made; pages made before keep their names.
    void takeTheStateWhenMade() {
        SiteTest::openBook(1);
        // Made before the state is changed, to show afterwards that it holds its own copy of the
        // names.
        const BookPages before = BookPages::ofCurrentBook();
        appState().FileStem = QStringLiteral("Nomelibro");
        appState().BookCode = QStringLiteral("099ABCDEFG");
        appState().RemoteFolder = QStringLiteral("altrove");
        appState().OpeningPages = 4;
        // No request goes to this address; it just shows up in the names. The next init points the
        // installation back at the site.
        SiteTest::setInstallationValue(QStringLiteral("site/base"),
                                       QStringLiteral("http://editore.example/"));
        const BookPages after = BookPages::ofCurrentBook();
        QCOMPARE(after.openingPages(), 4);
        QCOMPARE(after.filePath(12),
                 Installation::pageFolderPath() + QStringLiteral("Nomelibro 12.jpg"));
        QCOMPARE(after.openingPageUrl(0),
                 QStringLiteral("http://editore.example/scr/primi/Nomelibro 0.jpg"));
        QCOMPARE(after.bookPageUrl(57),
                 QStringLiteral("http://editore.example/scr/altrove/099ABCDEFG 57.jpg"));

        // Checked after the changes on purpose: 18 is the count of catalogue row 1, not the 4 set
        // above.
        QCOMPARE(before.openingPages(), 18);
        QCOMPARE(before.filePath(12),
                 Installation::pageFolderPath() + QStringLiteral("Lacasasullago 12.jpg"));
        QCOMPARE(before.openingPageUrl(0),
                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 0.jpg"));
        QCOMPARE(before.bookPageUrl(57),
                 site_.baseUrl() + QStringLiteral("scr/libro01/001WK3DEGZ 57.jpg"));
    }

    // A page file is named by an absolute path, whatever the working folder is
    // when the pages are made or used.
    void filePathsAreAbsolute() {
        SiteTest::openBook(1);
        const BookPages pages = BookPages::ofCurrentBook();
        const QString working = QDir::currentPath();
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard puts the
        // working folder back on that way out too.
        const auto restore = qScopeGuard([&working] { QDir::setCurrent(working); });
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        QCOMPARE(BookPages::ofCurrentBook().filePath(3), pages.filePath(3));
        QVERIFY(QFileInfo(pages.filePath(3)).isAbsolute());
    }

    // A book given by its names, in a folder and a site of its own; no book
    // names pages of an empty stem.
    void aBookGivenByItsNames() {
        // The page folder and the site's base are given with their trailing slashes, followed by
        // the names: "/pagine/" + "Stem" + " 5" + ".jpg".
        const BookPages pages(
            {QStringLiteral("Stem"), QStringLiteral("123CODE"), QStringLiteral("cartella"), 3},
            QStringLiteral("/pagine/"), QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(pages.openingPages(), 3);
        // Page 5 lies past the three opening pages and still gets a name: the count does not limit
        // which pages can be named.
        QCOMPARE(pages.filePath(5), QStringLiteral("/pagine/Stem 5.jpg"));
        // Text is appended as it is, with no blank put in between.
        QCOMPARE(pages.filePath(QStringLiteral("x")), QStringLiteral("/pagine/Stemx.jpg"));
        QCOMPARE(pages.openingPageUrl(2),
                 QStringLiteral("http://127.0.0.1:9/scr/primi/Stem 2.jpg"));
        QCOMPARE(pages.bookPageUrl(200),
                 QStringLiteral("http://127.0.0.1:9/scr/cartella/123CODE 200.jpg"));

        const BookPages none;
        QCOMPARE(none.openingPages(), 0);
        // With no folder and no stem, just the page's text and the extension are left, so this
        // path is relative, unlike those of a current book.
        QCOMPARE(none.filePath(1), QStringLiteral(" 1.jpg"));
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestBookPages)
#include "tst_bookpages.moc"
