#include "PublisherSite.h"
#include "SiteContents.h"
#include "app/AppState.h"
#include "display/PageBox.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/BoxPicture.h"
#include "support/CataloguePages.h"
#include "support/Downloads.h"
#include "support/PageFolderMount.h"
#include "support/RefusedAddress.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "support/UserSteps.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// Row 3 of the catalogue, "Nebbia a Trieste": opening pages 0 to 18, pages 0 to 312.
constexpr int kRow = 3;
// The opening page that misbehaves in the batch.
constexpr int kFaultyOpeningPage = 5;
// A request may take this long; the slow site takes far longer.
constexpr double kTimeoutSeconds = 1;
constexpr int kSlowSiteMs = 60000;
// A step that ends later than this has hung.
constexpr qint64 kHangLimitMs = 20000;
constexpr qint64 kLargeBody = 8 * 1024 * 1024;

const BookEntry& book() {
    return BookCatalogue::builtInRows()[kRow - 1];
}

// The first page the reader fetches alone.
int readerPage() {
    return book().OpeningPages + 1;
}

QString pageFile(int page) {
    return CataloguePages::pageFile(book(), page);
}

const QString kBookmark = QStringLiteral("Segnalibro 1");
const QByteArray kBookmarkText = QByteArrayLiteral("2\r\n");

QByteArray largeBody() {
    return SiteContents::fillerBody(kLargeBody);
}

enum class FolderFault { None, ReadOnly, Full };

// Files in the page folder that are neither the installation's, nor a
// bookmark, nor a page of the book under its name: left-overs of a write.
QStringList strayFiles() {
    static const QRegularExpression kKept(
        QStringLiteral("^(%1 \\d+\\.jpg|Segnalibro \\d|Riprendi)$").arg(book().FileStem));
    QStringList stray;
    for (const QString& name : SiteTest::strayFiles()) {
        if (!kKept.match(name).hasMatch() && name != PageFolderMount::fillerName()) {
            stray << name;
        }
    }
    return stray;
}

using UserSteps::clickCover;
using UserSteps::clickTitleScreen;

QString readerName(int page) {
    return QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %3)")
        .arg(book().Title)
        .arg(page)
        .arg(book().PageCount);
}

}  // namespace

Q_DECLARE_METATYPE(FolderFault)

// Faults of the site and of the page folder, met by the real windows: the
// library's opening batch and the reader's page fetched alone. Whatever the
// fault, the program neither crashes nor hangs past the timeout, no page name
// holds half a page or a page not asked for, the bookmark stays, and once the
// fault is gone the windows work as before.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        QVERIFY(refused_.isValid());
        SiteTest::useSite(site_);
    }

    void init() {
        appState() = AppState{};
        site_.clearFaults();
        site_.clearRequests();
        SiteTest::useSite(site_);
        SiteTest::setTimeoutSeconds(kTimeoutSeconds);
        SiteTest::removePageFiles();
        QVERIFY(TestFiles::write(Installation::pageFolderFile(kBookmark), kBookmarkText));
        menu().show();
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mount_.reset();
        site_.clearFaults();
    }

    void openingBatchUnderFault_data() { faultTable(); }
    void openingBatchUnderFault() {
        QFETCH(QString, siteFault);
        QFETCH(FolderFault, folderFault);
        QFETCH(int, batchStopsAt);
        QFETCH(QByteArray, storedBody);
        QFETCH(QString, cause);
        const bool opens = batchStopsAt < 0;

        const QString refused =
            arrangeFault(siteFault, QStringLiteral("/scr/primi/"), kFaultyOpeningPage, folderFault);
        if (!refused.isEmpty()) {
            QSKIP(qPrintable(refused));
        }
        AnsweredMessageBoxes messages;
        QElapsedTimer clock;
        clock.start();
        clickCover(kRow);
        QVERIFY(clock.elapsed() < kHangLimitMs);

        // Opened, or stopped with the one message; nothing in between.
        QCOMPARE(frmSplash().isLoaded(), opens);
        // The message names the cause, and for the site its address.
        QCOMPARE(messages.lines().size(), opens ? 0 : 1);
        if (!opens) {
            const QString line = messages.lines().first();
            QVERIFY2(line.startsWith(book().Title + QStringLiteral(": aiuto in linea: ")),
                     qPrintable(line));
            QVERIFY2(line.contains(cause), qPrintable(line));
            const QString site = folderFault == FolderFault::None
                                     ? QUrl(Installation::siteBase()).authority()
                                     : QString();
            QVERIFY2(line.contains(site), qPrintable(line));
        }
        // A batch that stops keeps the whole pages stored before; one that
        // runs to its end stores what the site answered in full for the faulty
        // page, or nothing for an empty answer.
        for (int n = 0; n <= book().OpeningPages; ++n) {
            const QByteArray expected =
                !opens ? (n < batchStopsAt ? site_.pageImage(kRow, n) : QByteArray())
                : n == kFaultyOpeningPage ? storedBody
                                          : site_.pageImage(kRow, n);
            const QString path = Installation::pageFolderFile(pageFile(n));
            QCOMPARE(QFile::exists(path), !expected.isEmpty());
            QCOMPARE(TestFiles::read(path), expected);
        }
        QCOMPARE(strayFiles(), QStringList());
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(kBookmark)), kBookmarkText);

        QVERIFY(liftFault());
        if (!opens) {
            clickCover(kRow);
            QVERIFY(frmSplash().isLoaded());
            QCOMPARE(messages.lines().size(), 1);
        }
        theBookReadsOnFromPageZero();
    }

    void readerPageUnderFault_data() { faultTable(); }
    void readerPageUnderFault() {
        QFETCH(QString, siteFault);
        QFETCH(FolderFault, folderFault);
        QFETCH(QByteArray, storedBody);

        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        const QByteArray olderCopy = site_.pageImage(kRow, readerPage() + 1);
        QVERIFY(TestFiles::write(Installation::pageFolderFile(pageFile(readerPage())), olderCopy));
        const QString refused =
            arrangeFault(siteFault, QStringLiteral("/scr/") + book().DefaultRemoteFolder,
                         readerPage(), folderFault);
        if (!refused.isEmpty()) {
            QSKIP(qPrintable(refused));
        }
        QElapsedTimer clock;
        clock.start();
        dati().VScroll2()->setValue(readerPage());
        // The page change has ended when the title names the page.
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(readerPage()),
                                  kHangLimitMs);
        QVERIFY(clock.elapsed() < kHangLimitMs);

        // The page shown is the file under the page's name: the site's whole
        // answer when it came and could be stored, else the older copy; an
        // empty box when that is no picture.
        const QByteArray expected = storedBody.isEmpty() ? olderCopy : storedBody;
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(pageFile(readerPage()))), expected);
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(readerPage()), expected));
        QCOMPARE(strayFiles(), QStringList());

        // A bookmark stored now replaces the old one whole, or leaves it and
        // says why.
        {
            AnsweredMessageBoxes boxes;
            QTest::mouseClick(dati().seg(1), Qt::LeftButton);
            const QString cause = folderFault == FolderFault::None ? QString()
                                  : folderFault == FolderFault::Full
                                      ? QStringLiteral("il disco è pieno")
                                      : QStringLiteral("la cartella delle pagine non è scrivibile");
            QCOMPARE(
                boxes.lines(),
                cause.isEmpty()
                    ? QStringList()
                    : QStringList{appState().MessageTitle +
                                  QStringLiteral(": Segnalibro n. 1 non memorizzato: ") + cause});
        }
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(kBookmark)),
                 folderFault == FolderFault::None ? QByteArray::number(readerPage()) + "\r\n"
                                                  : kBookmarkText);
        QCOMPARE(strayFiles(), QStringList());

        QVERIFY(liftFault());
        const int next = readerPage() + 1;
        dati().VScroll2()->setValue(next);
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(next), kHangLimitMs);
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(pageFile(next))),
                 site_.pageImage(kRow, next));
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(next), site_.pageImage(kRow, next)));
        QTest::mouseClick(dati().rich(1), Qt::LeftButton);
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage,
                 folderFault == FolderFault::None ? readerPage() : 2);
    }

    // Qt at times ends a reply whose connection closed mid-body as if it were
    // whole: visit after visit, the page cut short never takes the place of
    // the copy in the cache.
    void aPageCutShortNeverReplacesTheCopy() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString path = Installation::pageFolderFile(pageFile(readerPage()));
        const QByteArray olderCopy = site_.pageImage(kRow, readerPage() + 1);
        QVERIFY(TestFiles::write(path, olderCopy));
        site_.addFault(SiteTest::fault(QStringLiteral("truncate,prefix=/scr/%1,pages=%2")
                                           .arg(book().DefaultRemoteFolder)
                                           .arg(readerPage())));
        constexpr int kVisits = 20;
        for (int visit = 0; visit < kVisits; ++visit) {
            dati().VScroll2()->setValue(readerPage());
            QVERIFY(Downloads::settle());
            QCOMPARE(TestFiles::read(path), olderCopy);
            dati().VScroll2()->setValue(readerPage() - 1);
        }
        // Every visit asked the site (Qt may ask once more when cut off).
        QVERIFY(site_.requestLog().filter(book().BookCode).size() >= kVisits);
    }

private:
    // The faults, each as the site or the folder shows it. `batchStopsAt`: the
    // opening page at which the batch stops, -1 when it runs to its end;
    // `storedBody`: the site's whole answer for the faulty page, which its
    // file then holds; empty when nothing may be stored.
    void faultTable() {
        QTest::addColumn<QString>("siteFault");
        QTest::addColumn<FolderFault>("folderFault");
        QTest::addColumn<int>("batchStopsAt");
        QTest::addColumn<QByteArray>("storedBody");
        // How the library's message names the cause when the batch stops.
        QTest::addColumn<QString>("cause");
        const FolderFault sound = FolderFault::None;
        const int faulty = kFaultyOpeningPage;
        const QString noConnection = QStringLiteral("la rete o il sito non sono raggiungibili");
        const QString tooSlow = QStringLiteral("risponde troppo lentamente");
        const QString cutOff = QStringLiteral("si è interrotta prima che le pagine arrivassero");
        const QString tooMuch = QStringLiteral("più dati di quanti ne possa contenere una pagina");
        const QString folder = QStringLiteral("Impossibile salvare le pagine nella cartella");
        QTest::newRow("site down") << "down" << sound << 0 << QByteArray() << noConnection;
        QTest::newRow("site slower than the timeout") << QStringLiteral("delay=%1").arg(kSlowSiteMs)
                                                      << sound << faulty << QByteArray() << tooSlow;
        QTest::newRow("connection dropped before the answer")
            << "drop" << sound << faulty << QByteArray() << cutOff;
        QTest::newRow("connection dropped mid-body")
            << "truncate" << sound << faulty << QByteArray() << cutOff;
        QTest::newRow("empty body") << "empty" << sound << -1 << QByteArray() << QString();
        // An answer that is no picture is no page: never stored.
        QTest::newRow("body not an image")
            << "notimage" << sound << faulty << QByteArray()
            << QStringLiteral("una pagina web invece di una pagina del libro");
        QTest::newRow("body far larger than a page") << QStringLiteral("large=%1").arg(kLargeBody)
                                                     << sound << -1 << largeBody() << QString();
        QTest::newRow("body without end")
            << "endless" << sound << faulty << QByteArray() << tooMuch;
        QTest::newRow("body trickling in")
            << "trickle=100,every=200" << sound << faulty << QByteArray() << tooSlow;
        QTest::newRow("read-only page folder")
            << QString() << FolderFault::ReadOnly << 0 << QByteArray() << folder;
        QTest::newRow("page folder on a full file system")
            << QString() << FolderFault::Full << 0 << QByteArray() << folder;
        QTest::newRow("page folder on a full file system, a small body")
            << "large=200" << FolderFault::Full << 0 << QByteArray() << folder;
    }

    // The site fault scoped to the page at `page` under `prefix`, or the folder
    // fault. Empty when arranged; else why the fault cannot be shown here.
    QString arrangeFault(const QString& siteFault, const QString& prefix, int page,
                         FolderFault folderFault) {
        if (siteFault == QLatin1String("down")) {
            SiteTest::setInstallationValue(QStringLiteral("site/base"), refused_.base());
            reloadTheReader();
        } else if (!siteFault.isEmpty()) {
            site_.addFault(SiteTest::fault(
                QStringLiteral("%1,prefix=%2,pages=%3").arg(siteFault, prefix).arg(page)));
        }
        if (folderFault == FolderFault::None) {
            return {};
        }
        QString why;
        mount_ = PageFolderMount::create(&why);
        if (!mount_) {
            return why + QStringLiteral("; this fault needs a file system of its own");
        }
        const bool done =
            folderFault == FolderFault::ReadOnly ? mount_->setReadOnly(true) : mount_->fill();
        return done ? QString() : QStringLiteral("the page folder's file system would not change");
    }

    // The folder first: the site's address is written into paginora.ini there.
    bool liftFault() {
        if (mount_) {
            mount_->unfill();
            if (!mount_->setReadOnly(false)) {
                return false;
            }
        }
        if (Installation::siteBase() != site_.baseUrl()) {
            SiteTest::useSite(site_);
            reloadTheReader();
        }
        site_.clearFaults();
        return true;
    }

    // The installation values are read at start, and the reader takes the
    // site's address as it loads: a reader loaded again opens on the address
    // set since, on page 0.
    static void reloadTheReader() {
        if (dati().isLoaded()) {
            dati().unload();
            ShowReader();
        }
    }

    // The library opens the book and the title screen opens the reader on it.
    void openTheBookInTheReader() {
        UserSteps::openInReader(kRow);
        if (!QTest::currentTestFailed()) {
            QCOMPARE(dati().widget()->windowTitle(), readerName(0));
        }
    }

    // From the title screen for the book: the reader on page 0, then the first
    // page fetched alone, whole.
    void theBookReadsOnFromPageZero() {
        clickTitleScreen();
        QCOMPARE(dati().widget()->windowTitle(), readerName(0));
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(0), site_.pageImage(kRow, 0)));
        dati().VScroll2()->setValue(readerPage());
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(readerPage()),
                                  kHangLimitMs);
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(pageFile(readerPage()))),
                 site_.pageImage(kRow, readerPage()));
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(readerPage()), site_.pageImage(kRow, readerPage())));
    }

    PublisherSite site_;
    // The site down: an address held refusing for the whole test.
    RefusedAddress refused_;
    std::unique_ptr<PageFolderMount> mount_;
};

PAGINORA_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
