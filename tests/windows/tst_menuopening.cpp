#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/NumberText.h"
#include "forms/BusyState.h"
#include "pages/BookPages.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/BroughtForward.h"
#include "support/CataloguePages.h"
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

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

const QString kContact = QStringLiteral("ufficio.stampa@velmora.example");
const QString kNotAvailable =
    QStringLiteral("Ebook disponibile a breve: per ora scegliere un titolo diverso o contattare ") +
    kContact;

using CataloguePages::bookPageRequest;
using CataloguePages::openingBatch;
using CataloguePages::openingRequests;
using CataloguePages::row;

QString progressText(int page, const QString& title) {
    return QStringLiteral("Sto caricando la pagina n.") + NumberText(page) +
           QStringLiteral(" del primo capitolo dell'ebook ") + title + QLatin1Char('.');
}

// Watches the status line: the text it showed each time it was painted, and
// whether the busy cursor was up then.
class StatusWatcher : public QObject {
public:
    StatusWatcher() { menu().Label1()->installEventFilter(this); }
    QStringList paintedTexts;
    bool busyCursorAtEveryPaint = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            if (paintedTexts.isEmpty() || paintedTexts.last() != text) {
                paintedTexts << text;
            }
            const QCursor* cursor = QGuiApplication::overrideCursor();
            busyCursorAtEveryPaint &= cursor && cursor->shape() == Qt::WaitCursor;
        }
        return false;
    }
};

// Runs `action` once inside the batch, right after the first page is stored:
// between two requests, where no event loop runs.
void afterFirstPage(QObject* context, std::function<void()> action) {
    QObject::connect(menu().ProgressBar1(), &QProgressBar::valueChanged, context,
                     [action = std::move(action), done = false](int value) mutable {
                         if (value > 0 && !done) {
                             done = true;
                             action();
                         }
                     });
}

// Receives the addresses the desktop is asked to open, in place of a browser.
class UrlReceiver : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl& url) { opened << url; }
};

// Runs `action` once inside the batch, right after the last page is stored.
void afterLastPage(QObject* context, std::function<void()> action) {
    QObject::connect(menu().ProgressBar1(), &QProgressBar::valueChanged, context,
                     [action = std::move(action), done = false](int value) mutable {
                         if (value == menu().ProgressBar1()->maximum() && !done) {
                             done = true;
                             action();
                         }
                     });
}

using UserSteps::clickCover;

QString readerName(const BookEntry& book, int page) {
    return QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %3)")
        .arg(book.Title)
        .arg(page)
        .arg(book.PageCount);
}

// A download that has not ended after this long has hung.
constexpr int kDownloadEndsMs = 60000;

// A book with many opening pages, which the tests below take off the site.
constexpr int kNotOnTheSite = 3;

// What keeps a stored page from being deleted.
enum class Obstacle { Folder, MountPoint, ReadOnlyFolder };

}  // namespace

Q_DECLARE_METATYPE(Obstacle)

// Opening a book from the library, against the demo site on 127.0.0.1.
class TestMenuOpening : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        SiteTest::useSite(site_);
        SiteTest::setInstallationValue(QStringLiteral("site/contact"), kContact);
    }

    void init() {
        appState() = AppState{};
        SiteTest::setTimeoutSeconds(60);
        SiteTest::removePageFiles();
        site_.clearRequests();
        menu().show();
    }

    void cleanup() {
        site_.clearFaults();
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mount_.reset();
        // A folder left in a page's place by a test that failed.
        const QDir folder(Installation::pageFolderPath());
        for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir(folder.filePath(name)).removeRecursively();
        }
    }

    // Place 29 has no picture but opens its book like any cover: the opening
    // pages are fetched and the title screen comes up for the book.
    void emptyPlace29OpensRow29() {
        AnsweredMessageBoxes answerer;
        clickCover(29);
        const BookEntry& book = row(29);
        const AppState& s = appState();
        QCOMPARE(s.BookTitle, book.Title);
        QCOMPARE(s.FileStem, book.FileStem);
        QCOMPARE(s.BookCode, book.BookCode);
        QCOMPARE(s.OpeningPages, book.OpeningPages);
        QCOMPARE(s.PageCount, book.PageCount);
        QCOMPARE(s.RemoteFolder, book.DefaultRemoteFolder);
        QCOMPARE(s.MessageTitle, book.Title + QStringLiteral(": aiuto in linea"));
        QCOMPARE(site_.requestLog(), openingBatch(book));
        for (int n = 0; n <= book.OpeningPages; ++n) {
            QCOMPARE(TestFiles::read(BookPages::ofCurrentBook().filePath(n)),
                     site_.pageImage(29, n));
        }
        QVERIFY(answerer.seen.isEmpty());
        QVERIFY(frmSplash().widget()->isVisible());
        QCOMPARE(frmSplash().label(3)->text(), book.Title.left(16) + QStringLiteral("..."));
        QVERIFY(menu().isLoaded());
        QVERIFY(!dati().isLoaded());
    }

    // Rows 30 and 31 are not on the site: every opening page comes back as the
    // one error document, so the book is reported and its pages deleted.
    void bookNotOnTheSite_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("place 30") << 30;
        QTest::newRow("place 31") << 31;
    }
    void bookNotOnTheSite() {
        QFETCH(int, index);
        AnsweredMessageBoxes answerer;
        clickCover(index);
        const BookEntry& book = row(index);
        QCOMPARE(answerer.seen.size(), 1);
        const SeenMessage& message = answerer.seen.first();
        QCOMPARE(message.title, book.Title + QStringLiteral(": aiuto in linea"));
        QCOMPARE(message.text, kNotAvailable);
        QCOMPARE(message.icon, QMessageBox::Critical);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(site_.requestLog(), openingRequests(book, 0));
        QCOMPARE(SiteTest::pageFiles(), QStringList());
        QCOMPARE(appState().BookTitle, book.Title);
        QCOMPARE(appState().OpeningPages, qint16(0));
        QCOMPARE(menu().Label1()->text(), progressText(0, book.Title));
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(menu().isLoaded());

        // Nothing was kept, so the next click asks the site again.
        clickCover(index);
        QCOMPARE(site_.requestLog().size(), 2);
        QCOMPARE(answerer.seen.size(), 2);
    }

    // Every opening page decides: when each holds something the book opens
    // without a request and the status line stays as it was; else the whole
    // batch is fetched again.
    void cachedShortcut_data() {
        QTest::addColumn<QStringList>("filled");
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<int>("requests");
        QStringList every;
        for (int n = 0; n <= 18; ++n) {
            every << QStringLiteral("Lacasasullago %1.jpg").arg(n);
        }
        const QStringList allButLast = every.first(18);
        QStringList allButSeventh = every;
        allButSeventh.removeAt(7);
        // The pages found whole are taken as they are: only the others are asked for.
        QTest::newRow("every opening page cached") << every << QStringList() << QStringList() << 0;
        QTest::newRow("last page cached, the others missing")
            << QStringList{"Lacasasullago 18.jpg"} << QStringList() << QStringList() << 18;
        QTest::newRow("last page of length 0")
            << allButLast << QStringList{every.last()} << QStringList() << 1;
        QTest::newRow("every page but the last")
            << allButLast << QStringList() << QStringList() << 1;
        QTest::newRow("page 7 of length 0")
            << allButSeventh << QStringList{every[7]} << QStringList() << 1;
        // What an older version stored for a site's error answers is no page.
        QTest::newRow("every page a site's error document")
            << QStringList() << QStringList() << every << 19;
        QTest::newRow("pages 11 to 18 a site's error document")
            << every.first(11) << QStringList() << every.mid(11) << 8;
    }
    void cachedShortcut() {
        QFETCH(QStringList, filled);
        QFETCH(QStringList, empty);
        QFETCH(QStringList, documents);
        QFETCH(int, requests);
        // A whole picture as far as the cache looks: start and end marker.
        const QByteArray picture = QByteArray::fromHex("ffd8ffe000104a464946ffd9");
        for (const QString& name : filled) {
            QVERIFY(TestFiles::write(Installation::pageFolderFile(name), picture));
        }
        for (const QString& name : empty) {
            QVERIFY(TestFiles::write(Installation::pageFolderFile(name), QByteArray()));
        }
        for (const QString& name : documents) {
            QVERIFY(TestFiles::write(Installation::pageFolderFile(name),
                                     SiteContents::errorDocument()));
        }
        const QString before = QStringLiteral("testo precedente");
        menu().Label1()->setText(before);
        clickCover(1);
        QCOMPARE(site_.requestLog().size(), requests);
        QCOMPARE(menu().Label1()->text() == before, requests == 0);
        QCOMPARE(appState().BookTitle, row(1).Title);
        QCOMPARE(appState().RemoteFolder, row(1).DefaultRemoteFolder);
        QVERIFY(frmSplash().widget()->isVisible());
    }

    // Each progress text is painted while the batch runs, under the busy
    // cursor, in page order; the last one stays.
    void progressTextsInOrder() {
        const BookEntry& book = row(4);
        QCOMPARE(book.OpeningPages, qint16(20));
        QCoreApplication::processEvents();  // the window's first paint
        StatusWatcher watcher;
        clickCover(4);
        QStringList expected;
        for (int n = 0; n <= 20; ++n) {
            expected << progressText(n, book.Title);
        }
        QCOMPARE(watcher.paintedTexts, expected);
        QVERIFY(watcher.busyCursorAtEveryPaint);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(menu().Label1()->text(), expected.last());
        QVERIFY(menu().ProgressBar1()->isVisible());
        QCOMPARE(menu().ProgressBar1()->value(), menu().ProgressBar1()->maximum());
    }

    // While the batch runs no handler of the library runs: neither a click
    // that reaches a control directly nor one that waits in the event queue;
    // the close box is refused.
    void nothingRunsInsideTheBatch() {
        UrlReceiver browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
        QObject context;
        afterFirstPage(&context, [] {
            QTest::mouseClick(menu().Image1(5), Qt::LeftButton);
            QTest::mouseClick(menu().compralibro(), Qt::LeftButton);
            QTest::mouseClick(menu().esci(), Qt::LeftButton);
            menu().widget()->close();
            QWidget* queued = menu().Image1(6);
            const QPointF centre = QRectF(queued->rect()).center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(
                    queued, new QMouseEvent(
                                type, centre, queued->mapToGlobal(centre), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
            }
        });
        clickCover(2);
        QCoreApplication::processEvents();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(appState().BookTitle, row(2).Title);
        QCOMPARE(site_.requestLog(), openingBatch(row(2)));
        QCOMPARE(browser.opened, QList<QUrl>());
        QVERIFY(menu().isLoaded());
        QVERIFY(frmSplash().widget()->isVisible());
        QVERIFY(!BusyState::instance().isBusy());
    }

    // The title screen of the first book is still up: the second book becomes
    // current and is fetched, but the screen is only brought forward.
    void secondCoverWhileTheTitleScreenIsUp() {
        clickCover(3);
        QVERIFY(frmSplash().widget()->isVisible());
        const QString firstTitle = frmSplash().label(3)->text();
        QCOMPARE(firstTitle, row(3).Title);
        site_.clearRequests();
        clickCover(8);
        QCOMPARE(appState().BookTitle, row(8).Title);
        QCOMPARE(appState().FileStem, row(8).FileStem);
        QCOMPARE(appState().RemoteFolder, row(8).DefaultRemoteFolder);
        QCOMPARE(site_.requestLog(), openingBatch(row(8)));
        QCOMPARE(frmSplash().label(3)->text(), firstTitle);
        QVERIFY(frmSplash().widget()->isVisible());
    }

    // A cover clicked in the library while the reader is still loaded on the
    // book before (the library brought forward from behind it): the reader
    // goes, and the next click on the title screen opens it afresh on the new
    // book, with the new book's pages, title and page count.
    void aCoverClickedWhileTheReaderIsLoadedOpensANewReader() {
        UserSteps::openInReader(3);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(dati().isLoaded());
        menu().show();
        clickCover(8);
        QVERIFY(!dati().isLoaded());
        QVERIFY(frmSplash().widget()->isVisible());

        UserSteps::clickTitleScreen();
        QVERIFY(dati().isLoaded());
        QCOMPARE(dati().VScroll2()->maximum(), int(row(8).PageCount));
        site_.clearRequests();
        const int last = row(8).PageCount;
        dati().VScroll2()->setValue(last);
        QVERIFY(Downloads::settle());
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(row(8), last)});
        QCOMPARE(
            dati().widget()->windowTitle(),
            QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %2)").arg(row(8).Title).arg(last));
        QCOMPARE(TestFiles::read(BookPages::ofCurrentBook().filePath(last)),
                 site_.pageImage(8, last));
    }

    // The usual round from one book to the next: the reader's "&menu" brings
    // the library, still loaded behind the title screen, forward as it was,
    // its status line and its size kept; the next book then opens on a title
    // screen loaded afresh and in a reader of the new book's length.
    void theReadersMenuLeadsToTheNextBook() {
        const BookEntry& first = row(3);
        const BookEntry& second = row(5);
        QVERIFY(first.PageCount != second.PageCount);
        QWidget* library = menu().widget();
        const QSize resized = library->size() + QSize(48, 32);
        library->resize(resized);
        openInTheReader(3);
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString status = menu().Label1()->text();
        QCOMPARE(status, progressText(first.OpeningPages, first.Title));

        BroughtForward libraryForward(library);
        dati().indietro()->click();
        QVERIFY(!dati().isLoaded());
        QVERIFY(!frmSplash().isLoaded());
        QCOMPARE(menu().widget(), library);
        QVERIFY(library->isVisible());
        QCOMPARE(libraryForward.lacking(), QString());
        QCOMPARE(menu().Label1()->text(), status);
        QCOMPARE(library->size(), resized);

        site_.clearRequests();
        openInTheReader(5);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(site_.requestLog(), openingBatch(second));
        const int last = second.PageCount;
        dati().VScroll2()->setValue(last);
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(second, last),
                                  kDownloadEndsMs);
        QCOMPARE(dati().VScroll2()->value(), last);
        QCOMPARE(site_.requestLog().mid(second.OpeningPages + 1),
                 QStringList{CataloguePages::bookPageRequest(second, last)});
        QCOMPARE(TestFiles::read(BookPages::ofCurrentBook().filePath(last)),
                 site_.pageImage(5, last));
    }

    // The reader's first page after the opening goes over the connection the
    // library's batch left open, though each window has its own Inet1.
    void theReaderGoesOnOverTheLibrarysConnection() {
        const BookEntry& book = row(3);
        openInTheReader(3);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(dati().Inet1() != menu().Inet1());
        const int page = book.OpeningPages + 1;
        dati().VScroll2()->setValue(page);
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(book, page),
                                  kDownloadEndsMs);
        const QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), book.OpeningPages + 2);
        QCOMPARE(requests.last().logLine(), CataloguePages::bookPageRequest(book, page));
        for (const SiteRequest& request : requests) {
            QCOMPARE(request.clientPort, requests.first().clientPort);
        }
    }

    // A book counts as not on the site when every opening page has the length
    // of page 0, whatever bytes they hold; one page of another length makes it
    // available.
    void theVerdictGoesByLength_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("available");
        // Pictures of one length, each with bytes of its own: the sides their
        // headers claim.
        QStringList ownBytes;
        for (int n = 0; n <= row(kNotOnTheSite).OpeningPages; ++n) {
            ownBytes << QStringLiteral("huge=%1,prefix=/scr/primi/,pages=%2").arg(1000 + n).arg(n);
        }
        QTest::newRow("every page the same bytes")
            << QStringList{"large=4000,prefix=/scr/primi/"} << false;
        QTest::newRow("every page bytes of its own, all of one length") << ownBytes << false;
        QTest::newRow("one page of another length")
            << QStringList{"large=50000,prefix=/scr/primi/,pages=7"} + ownBytes << true;
    }
    void theVerdictGoesByLength() {
        QFETCH(QStringList, faults);
        QFETCH(bool, available);
        for (const QString& fault : faults) {
            site_.addFault(SiteTest::fault(fault));
        }
        const BookEntry& book = row(kNotOnTheSite);
        AnsweredMessageBoxes answerer;
        clickCover(kNotOnTheSite);
        QTRY_VERIFY_WITH_TIMEOUT(frmSplash().isLoaded() || !answerer.seen.isEmpty(),
                                 kDownloadEndsMs);
        QCOMPARE(site_.requestLog(), openingBatch(book));
        QCOMPARE(answerer.lines(),
                 available ? QStringList()
                           : QStringList{book.Title + QStringLiteral(": aiuto in linea: ") +
                                         kNotAvailable});
        QCOMPARE(frmSplash().isLoaded(), available);
        QCOMPARE(SiteTest::pageFiles().size(), available ? book.OpeningPages + 1 : 0);
    }

    // A book for which the installation names no remote folder has its own
    // default one: its pages after the opening ones are asked for neither in
    // the folder of the book opened before nor in an empty one ("scr//").
    void aBookWithoutARemoteFolderTakesItsOwnDefault() {
        const BookEntry& first = row(3);
        const BookEntry& second = row(8);
        const QString key = QStringLiteral("folders/") + second.Title;
        QSettings(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                  QSettings::IniFormat)
            .remove(key);
        Installation::readSettings();
        const auto restore =
            qScopeGuard([&] { SiteTest::setInstallationValue(key, second.DefaultRemoteFolder); });
        clickCover(3);
        QCOMPARE(appState().RemoteFolder, first.DefaultRemoteFolder);
        clickCover(8);
        QCOMPARE(appState().BookTitle, second.Title);
        QVERIFY(second.DefaultRemoteFolder != first.DefaultRemoteFolder);
        QCOMPARE(appState().RemoteFolder, second.DefaultRemoteFolder);

        QTest::mouseClick(frmSplash().label(3), Qt::LeftButton);
        QVERIFY(dati().isLoaded());
        site_.clearRequests();
        const int page = second.OpeningPages + 1;
        dati().VScroll2()->setValue(page);
        QVERIFY(Downloads::settle());
        QCOMPARE(site_.requestLog(),
                 QStringList{QStringLiteral("GET /scr/%1/%2%20%3.jpg")
                                 .arg(second.DefaultRemoteFolder, second.BookCode)
                                 .arg(page)});
    }

    // A request or a page file that fails stops the opening: what was stored
    // stays, the title screen does not come up and a message says so.
    void failedBatch_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("blockedFile");
        QTest::addColumn<int>("storedPages");
        // The message: how it names the cause.
        QTest::addColumn<QString>("cause");
        const QString cutOff = QStringLiteral("si è interrotta prima che le pagine arrivassero");
        QTest::newRow("site down") << QString() << QString() << 0
                                   << QStringLiteral("la rete o il sito non sono raggiungibili");
        QTest::newRow("connection dropped at page 5") << "drop,pages=5" << QString() << 5 << cutOff;
        QTest::newRow("body cut short at page 7") << "truncate,pages=7" << QString() << 7 << cutOff;
        QTest::newRow("page 3 cannot be written")
            << QString() << "NebbiaaTrieste 3.jpg" << 3
            << QStringLiteral("Impossibile salvare le pagine nella cartella delle pagine");
        QTest::newRow("the site in trouble at page 4")
            << "status=503,pages=4" << QString() << 4
            << QStringLiteral("è in difficoltà (errore 503)");
        // Answers that are no page: nothing of them is stored.
        const BookEntry& book = row(3);
        QTest::newRow("pages 6 to the last not on the site yet")
            << "status=404,prefix=/scr/primi/,pages=6-99" << QString() << 6
            << QStringLiteral(
                   "Le pagine dalla n. 6 alla n.%1 del primo capitolo dell'ebook %2 "
                   "non sono ancora sul sito")
                   .arg(NumberText(book.OpeningPages), book.Title);
        QTest::newRow("the last page alone not on the site yet")
            << QStringLiteral("status=410,pages=%1").arg(book.OpeningPages) << QString()
            << int(book.OpeningPages)
            << QStringLiteral(
                   "La pagina n.%1 del primo capitolo dell'ebook %2 non è ancora sul "
                   "sito")
                   .arg(NumberText(book.OpeningPages), book.Title);
        QTest::newRow("the site asks to wait two minutes from page 5")
            << "status=429,retry=120,pages=5-99" << QString() << 5
            << QStringLiteral(
                   "chiede di aspettare prima di inviare altre pagine (errore 429): "
                   "riprovare tra 2 minuti.");
        QTest::newRow("the site refuses the pages")
            << "status=403" << QString() << 0
            << QStringLiteral("rifiuta di inviare le pagine (errore 403)");
        QTest::newRow("a 304 for page 2") << "status=304,pages=2" << QString() << 2
                                          << QStringLiteral("risposta inattesa (codice 304)");
        QTest::newRow("a web page instead of page 3")
            << "notimage,pages=3" << QString() << 3
            << QStringLiteral("una pagina web invece di una pagina del libro");
        QTest::newRow("a captive portal")
            << "portal" << QString() << 0 << QStringLiteral("il Wi-Fi di un albergo");
        QTest::newRow("half of page 2")
            << "partial,pages=2" << QString() << 2 << QStringLiteral("solo una parte");
    }
    void failedBatch() {
        QFETCH(QString, fault);
        QFETCH(QString, blockedFile);
        QFETCH(int, storedPages);
        QFETCH(QString, cause);
        if (QTest::currentDataTag() == QByteArray("site down")) {
            QVERIFY(refused_.isValid());
            SiteTest::setInstallationValue(QStringLiteral("site/base"), refused_.base());
        }
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        if (!blockedFile.isEmpty()) {
            QVERIFY(QDir().mkdir(Installation::pageFolderFile(blockedFile)));
        }
        AnsweredMessageBoxes answerer;
        clickCover(3);
        SiteTest::useSite(site_);
        if (!blockedFile.isEmpty()) {
            QVERIFY(QDir().rmdir(Installation::pageFolderFile(blockedFile)));
        }

        const BookEntry& book = row(3);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, book.Title + QStringLiteral(": aiuto in linea"));
        QVERIFY2(answerer.seen.first().text.contains(cause),
                 qPrintable(answerer.seen.first().text));
        QCOMPARE(SiteTest::pageFiles().size(), storedPages);
        for (int n = 0; n < storedPages; ++n) {
            QCOMPARE(TestFiles::read(BookPages::ofCurrentBook().filePath(n)),
                     site_.pageImage(3, n));
        }
        // Pages not on the site yet do not stop the batch: it runs to its last page.
        const bool runsToTheEnd = fault.startsWith(QLatin1String("status=404")) ||
                                  fault.startsWith(QLatin1String("status=410"));
        const int lastDone = runsToTheEnd ? book.OpeningPages : storedPages - 1;
        const QString status = lastDone >= 0 ? progressText(lastDone, book.Title) : QString();
        QCOMPARE(menu().Label1()->text(), status);
        QCOMPARE(appState().BookTitle, book.Title);
        QCOMPARE(appState().RemoteFolder, book.DefaultRemoteFolder);
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(menu().isLoaded());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The site sends nothing for the book, so it counts as not available, and
    // its opening pages are to be deleted: page 0 cannot be.
    void failedDeletion() {
        site_.addFault(SiteTest::fault(QStringLiteral("empty")));
        const QString stuck = Installation::pageFolderFile(QStringLiteral("Lacasasullago 0.jpg"));
        QVERIFY(QDir().mkdir(stuck));
        AnsweredMessageBoxes answerer;
        clickCover(1);
        QVERIFY(QDir().rmdir(stuck));
        QCOMPARE(site_.requestLog(), openingBatch(row(1)));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, row(1).Title + QStringLiteral(": aiuto in linea"));
        QCOMPARE(answerer.seen.first().text, kNotAvailable);
        QVERIFY(!frmSplash().isLoaded());
    }

    // The site answers every opening page of the book with the same page, so
    // the book is not available; one of its pages, stored by the batch, cannot
    // be deleted. The verdict stands: the user is told so, and no later click
    // takes the book for cached; once the page can go, the book is judged again.
    void aPageThatCannotBeDeleted_data() {
        QTest::addColumn<Obstacle>("obstacle");
        QTest::addColumn<int>("page");
        // The last page, when it stays but can be written, is left empty: no
        // later run takes it for a page either.
        QTest::addColumn<bool>("emptied");
        const int last = row(kNotOnTheSite).OpeningPages;
        QTest::newRow("a middle page turned into a folder") << Obstacle::Folder << 5 << false;
        QTest::newRow("the last page turned into a folder") << Obstacle::Folder << last << false;
        QTest::newRow("a middle page that is a mount point") << Obstacle::MountPoint << 5 << false;
        QTest::newRow("the last page a mount point") << Obstacle::MountPoint << last << true;
        QTest::newRow("the page folder read-only") << Obstacle::ReadOnlyFolder << last << false;
    }
    void aPageThatCannotBeDeleted() {
        QFETCH(Obstacle, obstacle);
        QFETCH(int, page);
        QFETCH(bool, emptied);
        const BookEntry& book = row(kNotOnTheSite);
        const QString stuck =
            Installation::pageFolderFile(book.FileStem + NumberText(page) + QStringLiteral(".jpg"));
        const QString refused = prepareObstacle(obstacle);
        if (!refused.isEmpty()) {
            QSKIP(qPrintable(refused));
        }
        site_.addFault(SiteTest::fault(QStringLiteral("large=4000,prefix=/scr/primi/")));
        QObject context;
        bool placed = false;
        afterLastPage(&context, [&] { placed = placeObstacle(obstacle, stuck); });
        AnsweredMessageBoxes answerer;
        clickCover(kNotOnTheSite);
        QVERIFY(placed);
        QCOMPARE(site_.requestLog(), openingBatch(book));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, book.Title + QStringLiteral(": aiuto in linea"));
        QCOMPARE(answerer.seen.first().text, kNotAvailable);
        QVERIFY(!frmSplash().isLoaded());
        // Every page that could go is gone.
        for (int n = 0; n <= book.OpeningPages; ++n) {
            const bool stays = n == page || obstacle == Obstacle::ReadOnlyFolder;
            QCOMPARE(QFileInfo::exists(BookPages::ofCurrentBook().filePath(n)), stays);
        }
        QCOMPARE(QFileInfo(stuck).size() == 0, emptied);

        // The page is still there: the book is fetched again, and does not open.
        site_.clearRequests();
        clickCover(kNotOnTheSite);
        QCOMPARE(site_.requestLog().value(0), CataloguePages::openingRequest(book, 0));
        QCOMPARE(answerer.seen.size(), 2);
        QVERIFY(!frmSplash().isLoaded());

        // Once it can go, the book is judged and cleared again.
        QVERIFY(removeObstacle(obstacle, stuck));
        site_.clearRequests();
        clickCover(kNotOnTheSite);
        QCOMPARE(site_.requestLog(), openingBatch(book));
        QCOMPARE(answerer.seen.size(), 3);
        QCOMPARE(answerer.seen.last().text, kNotAvailable);
        QVERIFY(!frmSplash().isLoaded());
        QCOMPARE(SiteTest::pageFiles(), QStringList());
    }

private:
    // From the library shown, the book at `place` opened on the title screen,
    // then in the reader; each step waited for as the user sees it.
    void openInTheReader(int place) {
        const BookEntry& book = row(place);
        clickCover(place);
        QTRY_VERIFY_WITH_TIMEOUT(frmSplash().isLoaded(), kDownloadEndsMs);
        QVERIFY(frmSplash().widget()->isVisible());
        QCOMPARE(frmSplash().label(3)->text(), book.Title);
        UserSteps::clickTitleScreen();
        QVERIFY(dati().isLoaded());
        QCOMPARE(dati().widget()->windowTitle(), readerName(book, 0));
        QCOMPARE(dati().VScroll2()->maximum(), book.PageCount);
    }

    // Whatever the obstacle needs before the batch; empty when ready, else
    // why it cannot be shown here.
    QString prepareObstacle(Obstacle obstacle) {
        if (obstacle == Obstacle::Folder) {
            return {};
        }
        QString why;
        mount_ = PageFolderMount::create(&why);
        return mount_ ? QString()
                      : why + QStringLiteral("; this obstacle needs a file system of its own");
    }

    // Keeps the page file at `path` from being deleted: a folder with a file
    // in it takes its place, the file becomes a mount point (it can still be
    // written), or the whole folder becomes read-only.
    bool placeObstacle(Obstacle obstacle, const QString& path) {
        switch (obstacle) {
            case Obstacle::Folder:
                return QFile::remove(path) && QDir().mkpath(path + QStringLiteral("/inside"));
            case Obstacle::MountPoint:
                return mount_->pin(path);
            case Obstacle::ReadOnlyFolder:
                return mount_->setReadOnly(true);
        }
        return false;
    }

    bool removeObstacle(Obstacle obstacle, const QString& path) {
        switch (obstacle) {
            case Obstacle::Folder:
                return QDir(path).removeRecursively();
            case Obstacle::MountPoint:
                mount_->unpin(path);
                return true;
            case Obstacle::ReadOnlyFolder:
                return mount_->setReadOnly(false);
        }
        return false;
    }

    PublisherSite site_;
    std::unique_ptr<PageFolderMount> mount_;
    // The site down: an address held refusing for the whole test.
    RefusedAddress refused_;
};

PAGINORA_TEST_MAIN(TestMenuOpening)
#include "tst_menuopening.moc"
