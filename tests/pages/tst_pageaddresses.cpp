/*
 * Checks how page file paths and the two kinds of page address are built from the open book's
 * state, and how they look once requested. Each row opens a book, compares the built strings with
 * literal text, then has an HttpClient request both addresses and reads the request log of a local
 * PublisherSite. That site is started once and shared by the whole run, while init() resets the
 * case before each row.
 */
#include "PublisherSite.h"
#include "SiteTestSupport.h"
#include "app/NumberText.h"
#include "net/HttpClient.h"
#include "pages/PageAddresses.h"
#include "support/TestMain.h"

// Page file names and page addresses, and how the addresses go over the wire.
class TestPageAddresses : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs no test function when this one fails, so the others can count on a started
    // site.
    void initTestCase() { QVERIFY(site_.start()); }

    // Qt Test calls this before each data row as well. The log is compared as a whole later, so
    // requests of an earlier row must not be left in it.
    void init() { SiteTest::freshCase(site_); }

    // The path columns hold plain spaces and letters, the target columns what the site logs. In
    // "page 7" the text %207 is the escape %20 followed by the digit 7.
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
        // The à goes out as its two UTF-8 bytes, %C3%A0. Only the opening address shows it, since
        // the book address is made from a code and not from the stem.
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
        SiteTest::openBook(row);
        QCOMPARE(PageFilePath(page), Installation::pageFolderPath() + fileName);
        // The path is appended without a separator, so baseUrl() has to end in a slash.
        QCOMPARE(OpeningPageUrl(page), site_.baseUrl() + openingPath);
        QCOMPARE(BookPageUrl(page), site_.baseUrl() + bookPath);
        // A page may be given as an int or as a NumberText, and both must lead to the same text.
        QCOMPARE(BookPageUrl(NumberText(page)), BookPageUrl(page));
        QCOMPARE(PageFilePath(NumberText(page)), PageFilePath(page));

        // The log is compared in order, so the opening page must be requested first. The answers
        // themselves are not looked at.
        HttpClient client;
        client.OpenURL(OpeningPageUrl(page));
        client.OpenURL(BookPageUrl(page));
        QCOMPARE(site_.requestLog(), QStringList({QStringLiteral("GET ") + openingTarget,
                                                  QStringLiteral("GET ") + bookTarget}));
    }

    // Addresses follow the current book and the installation values at each call.
    void followTheStateAtTheCall() {
        // Opening a book fills the state first; the assignments below then replace single values,
        // which must show up in the very next address.
        SiteTest::openBook(1);
        appState().FileStem = QStringLiteral("Nomelibro");
        appState().BookCode = QStringLiteral("099ABCDEFG");
        appState().RemoteFolder = QStringLiteral("altrove");
        SiteTest::setInstallationValue(QStringLiteral("site/base"),
                                       QStringLiteral("http://editore.example/"));
        QCOMPARE(PageFilePath(12),
                 Installation::pageFolderPath() + QStringLiteral("Nomelibro 12.jpg"));
        QCOMPARE(OpeningPageUrl(0),
                 QStringLiteral("http://editore.example/scr/primi/Nomelibro 0.jpg"));
        // The book address takes RemoteFolder and BookCode, while the opening address above takes
        // the fixed folder primi and FileStem.
        QCOMPARE(BookPageUrl(57),
                 QStringLiteral("http://editore.example/scr/altrove/099ABCDEFG 57.jpg"));
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestPageAddresses)
#include "tst_pageaddresses.moc"
