#include "PublisherSite.h"
#include "app/AppState.h"
#include "display/PageBox.h"
#include "forms/BusyState.h"
#include "reader/BookmarkFile.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/BoxPicture.h"
#include "support/CataloguePages.h"
#include "support/Downloads.h"
#include "support/OnceItHolds.h"
#include "support/RepeatWitness.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "support/UserSteps.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWindow>

namespace {

// Row 3 of the catalogue, "Nebbia a Trieste": opening pages 0 to 18, pages 0 to 312.
constexpr int kRow = 3;
// Each page of the whole book takes this long to come.
constexpr int kSlowPageMs = 300;
// A site slower than the user is patient.
constexpr int kVerySlowMs = 3000;
// A download that has not ended after this long has hung.
constexpr int kDownloadEndsMs = 20000;

const BookEntry& book() {
    return BookCatalogue::builtInRows()[kRow - 1];
}

int lastOpeningPage() {
    return book().OpeningPages;
}

QString pageFile(int page) {
    return CataloguePages::pageFile(book(), page);
}

QString bookPageRequest(int page) {
    return CataloguePages::bookPageRequest(book(), page);
}

QString readerName(int page) {
    return QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %3)")
        .arg(book().Title)
        .arg(page)
        .arg(book().PageCount);
}

// Where a part of the page bar is on screen.
QPoint centreOf(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
}

// Runs `action` inside every busy time (a download awaited), as it begins.
class InsideEachWait {
public:
    explicit InsideEachWait(std::function<void()> action) {
        connection_ =
            QObject::connect(&BusyState::instance(), &BusyState::began, std::move(action));
    }
    ~InsideEachWait() { QObject::disconnect(connection_); }

private:
    QMetaObject::Connection connection_;
};

void pressEsc(QWidget* window) {
    QTest::keyClick(window, Qt::Key_Escape);
}

}  // namespace

// While a handler awaits a download the program is busy: the user's input is
// refused (but Esc, which gives the download up), a held arrow is let go, and
// everything else runs as always without starting a second download.
class TestDownloadWait : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(site_.start()); }

    void init() {
        appState() = AppState{};
        SiteTest::freshCase(site_);
        SiteTest::setTimeoutSeconds(10);
        menu().show();
    }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        site_.clearFaults();
    }

    // The page bar's down arrow held against a slow site: one page change per
    // press, each page stored under its own name, and the window shows the
    // page it names. A thumb dragged over many pages asks for one.
    void heldArrowAgainstASlowSite() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1,prefix=/scr/%2")
                                           .arg(kSlowPageMs)
                                           .arg(book().DefaultRemoteFolder)));
        QScrollBar* bar = dati().VScroll2();
        // Over the opening pages, which need no download, the held arrow
        // repeats its step.
        site_.clearRequests();
        const QPoint arrow = centreOf(bar, QStyle::SC_ScrollBarAddLine);
        QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
        QTRY_VERIFY(bar->value() >= 3);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
        QVERIFY(site_.requestLog().isEmpty());

        bar->setValue(lastOpeningPage());
        site_.clearRequests();
        constexpr int kPresses = 3;
        for (int press = 0; press < kPresses; ++press) {
            QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
            // Held on after the page came for as long as the arrow takes
            // to repeat three times.
            BarRepeatWitness witness;
            witness.start();
            QTRY_VERIFY(witness.repeats() >= 3);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
        }
        QVERIFY(Downloads::settle());

        QStringList expected;
        for (int page = lastOpeningPage() + 1; page <= lastOpeningPage() + kPresses; ++page) {
            expected << bookPageRequest(page);
            QCOMPARE(TestFiles::read(Installation::pageFolderFile(pageFile(page))),
                     site_.pageImage(kRow, page));
        }
        QCOMPARE(site_.requestLog(), expected);
        theReaderShows(lastOpeningPage() + kPresses);

        // The thumb dragged far down, slowly, then let go.
        site_.clearRequests();
        QPoint thumb = centreOf(bar, QStyle::SC_ScrollBarSlider);
        QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
        for (int step = 0; step < 10; ++step) {
            thumb.ry() += 10;
            QTest::mouseMove(bar, thumb);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb);
        QVERIFY(Downloads::settle());
        const int landed = bar->value();
        QVERIFY(landed > lastOpeningPage() + kPresses + 1);
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(landed)});
        theReaderShows(landed);
    }

    // Esc during a slow page gives its download up: under the page's title
    // the reader shows the copy it has, or an empty box when it has none. The
    // window answers, and the next visit downloads the page again.
    void escDuringASlowPage_data() {
        QTest::addColumn<bool>("copyCached");
        QTest::newRow("a copy cached") << true;
        QTest::newRow("no copy cached") << false;
    }
    void escDuringASlowPage() {
        QFETCH(bool, copyCached);
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        const int page = lastOpeningPage() + 1;
        const QString path = Installation::pageFolderFile(pageFile(page));
        const QByteArray olderCopy = copyCached ? site_.pageImage(kRow, page + 1) : QByteArray();
        if (copyCached) {
            QVERIFY(TestFiles::write(path, olderCopy));
        }
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1").arg(kVerySlowMs)));
        site_.clearRequests();
        {
            const OnceItHolds esc([this, page] { return siteAskedFor(page); },
                                  [] { pressEsc(dati().widget()); });
            dati().VScroll2()->setValue(page);
            QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(page),
                                      kDownloadEndsMs);
            QVERIFY(esc.ran());
        }
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(page)});
        QCOMPARE(QFile::exists(path), copyCached);
        QCOMPARE(TestFiles::read(path), olderCopy);
        QCOMPARE(BoxPicture::of(dati().Image1()), BoxPicture::ofFile(pageFile(page), olderCopy));

        // The window answers: back one page, then on to the page again, which
        // comes as usual.
        site_.clearFaults();
        site_.clearRequests();
        QScrollBar* bar = dati().VScroll2();
        QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(bar, QStyle::SC_ScrollBarSubLine));
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(page - 1),
                                  kDownloadEndsMs);
        QTest::mouseClick(bar, Qt::LeftButton, {}, centreOf(bar, QStyle::SC_ScrollBarAddLine));
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(page),
                                  kDownloadEndsMs);
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(page)});
        QCOMPARE(TestFiles::read(path), site_.pageImage(kRow, page));
        theReaderShows(page);
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(page), site_.pageImage(kRow, page)));
    }

    // A page shown from the cache and, at once, a page that downloads: the
    // box shows and keeps the page it was turned to last, and comes to rest.
    void aPageTurnedInsideOneHandlerComesToRest() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        QScrollBar* bar = dati().VScroll2();
        bar->setValue(lastOpeningPage());
        bar->setValue(lastOpeningPage() + 1);
        QVERIFY(Downloads::settle());
        theReaderShows(lastOpeningPage() + 1);
        QVERIFY(QTest::qWaitFor([] { return dati().Image1()->isIdle(); }));
        QVERIFY(dati().Image1()->isPictureReady());
    }

    // While a page downloads, the program's timers and queued calls run and
    // the window follows a resize; the user's clicks and keys on the bars and
    // the bookmark buttons, and the close box, are refused; a drag from
    // another program is refused, so that its source keeps what it dragged.
    // None of it starts a second download, or anything else, meanwhile.
    void onlyInputIsRefused() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        dati().VScroll2()->setValue(lastOpeningPage());
        QVERIFY(BookmarkFile::store(1, qint16(lastOpeningPage() + 5)));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1,prefix=/scr/%2")
                                           .arg(kSlowPageMs)
                                           .arg(book().DefaultRemoteFolder)));
        site_.clearRequests();
        QTimer ourTimer(dati().widget());
        int ticks = 0;
        bool queuedCallRan = false;
        connect(&ourTimer, &QTimer::timeout, [&] { ++ticks; });
        std::optional<bool> dragEnterAccepted;
        std::optional<bool> dropAccepted;
        std::optional<Qt::DropAction> dropAction;
        std::optional<bool> closeAccepted;
        QSize resizedTo;
        {
            const InsideEachWait inside([&] {
                ourTimer.start(10);
                QMetaObject::invokeMethod(
                    dati().widget(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);
                dati().widget()->resize(dati().widget()->size() + QSize(40, 30));
                resizedTo = dati().widget()->size();
                // What the user does meanwhile.
                QScrollBar* bar = dati().VScroll2();
                QTest::mouseClick(bar, Qt::LeftButton, {},
                                  centreOf(bar, QStyle::SC_ScrollBarAddLine));
                QTest::keyClick(dati().widget(), Qt::Key_PageDown);
                QTest::mouseClick(dati().rich(1), Qt::LeftButton);
                QCloseEvent close;
                QCoreApplication::sendEvent(dati().widget(), &close);
                closeAccepted = close.isAccepted();
                // As the platform delivers a drag: to the window.
                QWindow* window = dati().widget()->windowHandle();
                QMimeData data;
                data.setText(QStringLiteral("dragged"));
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data,
                                      Qt::LeftButton, {});
                QCoreApplication::sendEvent(window, &enter);
                dragEnterAccepted = enter.isAccepted();
                QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data,
                                Qt::LeftButton, {});
                drop.setDropAction(Qt::MoveAction);
                QCoreApplication::sendEvent(window, &drop);
                dropAccepted = drop.isAccepted();
                dropAction = drop.dropAction();
            });
            dati().VScroll2()->setValue(lastOpeningPage() + 1);
            QVERIFY(BusyState::instance().isBusy());
            QVERIFY(Downloads::settle());
        }
        QVERIFY2(ticks > 0, "the program's timer was held up while the page downloaded");
        QVERIFY(queuedCallRan);
        QCOMPARE(dati().widget()->size(), resizedTo);
        QCOMPARE(closeAccepted, std::optional(false));
        QVERIFY(dati().isLoaded());
        QCOMPARE(dragEnterAccepted, std::optional(false));
        QCOMPARE(dropAccepted, std::optional(false));
        QCOMPARE(dropAction, std::optional(Qt::IgnoreAction));
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(lastOpeningPage() + 1)});
        theReaderShows(lastOpeningPage() + 1);
    }

    // A bookmark recall changes the page twice, each change after the other
    // has ended: two requests for the page, one after the other, and the
    // reader shows it.
    void aRecallAwaitsEachPageChange() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        const int page = lastOpeningPage() + 4;
        QVERIFY(BookmarkFile::store(2, qint16(page)));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1,prefix=/scr/%2")
                                           .arg(kSlowPageMs)
                                           .arg(book().DefaultRemoteFolder)));
        site_.clearRequests();
        int busyTimes = 0;
        const InsideEachWait count([&busyTimes] { ++busyTimes; });
        dati().rich(2)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(busyTimes, 2);
        QCOMPARE(site_.requestLog(), QStringList({bookPageRequest(page), bookPageRequest(page)}));
        theReaderShows(page);
    }

    // A window unloaded while its download is awaited (as the program's own
    // code might do, the user's input being refused): the download ends with
    // its window, nothing is stored, the handler goes no further and the
    // program is no longer busy.
    void aReaderUnloadedWhileItsPageDownloads() {
        openTheBookInTheReader();
        if (QTest::currentTestFailed()) {
            return;
        }
        const int page = lastOpeningPage() + 1;
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1").arg(kVerySlowMs)));
        {
            const InsideEachWait unload([] { QTimer::singleShot(0, [] { dati().unload(); }); });
            dati().VScroll2()->setValue(page);
            QVERIFY(Downloads::settle(kVerySlowMs / 2));
        }
        QVERIFY(!dati().isLoaded());
        QVERIFY(!QFile::exists(Installation::pageFolderFile(pageFile(page))));
        QCOMPARE(dati().pageState().PageFetched, qint16(0));
        QVERIFY(SiteTest::strayFiles().filter(QStringLiteral(".part")).isEmpty());
    }

    void aLibraryUnloadedWhileItsBatchDownloads() {
        AnsweredMessageBoxes messages;
        site_.addFault(SiteTest::fault(
            QStringLiteral("delay=%1,prefix=/scr/primi/,pages=5").arg(kVerySlowMs)));
        {
            const OnceItHolds unload([this] { return site_.requestLog().size() > 5; },
                                     [] { menu().unload(); });
            QTest::mouseClick(menu().Image1(kRow), Qt::LeftButton);
            QVERIFY(Downloads::settle(kVerySlowMs / 2));
            QVERIFY(unload.ran());
        }
        QVERIFY(!menu().isLoaded());
        QVERIFY(!frmSplash().isLoaded());
        QCOMPARE(messages.lines(), QStringList());
        QVERIFY(!QFile::exists(Installation::pageFolderFile(pageFile(5))));
    }

    // Esc during the opening batch stops it with its failure box.
    void escStopsTheOpeningBatch() {
        AnsweredMessageBoxes messages;
        site_.addFault(SiteTest::fault(
            QStringLiteral("delay=%1,prefix=/scr/primi/,pages=5").arg(kVerySlowMs)));
        {
            const OnceItHolds esc([this] { return site_.requestLog().size() > 5; },
                                  [] { pressEsc(menu().widget()); });
            QTest::mouseClick(menu().Image1(kRow), Qt::LeftButton);
            QVERIFY(Downloads::settle(kVerySlowMs / 2));
            QVERIFY(esc.ran());
        }
        QCOMPARE(messages.lines().size(), 1);
        QVERIFY2(messages.lines().first().startsWith(book().Title +
                                                     QStringLiteral(": aiuto in linea: ")),
                 qPrintable(messages.lines().first()));
        QVERIFY2(messages.lines().first().contains(QStringLiteral("è stato interrotto")),
                 qPrintable(messages.lines().first()));
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(!QFile::exists(Installation::pageFolderFile(pageFile(5))));

        site_.clearFaults();
        UserSteps::clickCover(kRow);
        QVERIFY(frmSplash().isLoaded());
    }

private:
    bool siteAskedFor(int page) const { return site_.requestLog().contains(bookPageRequest(page)); }

    void openTheBookInTheReader() {
        UserSteps::openInReader(kRow);
        if (!QTest::currentTestFailed()) {
            QCOMPARE(dati().widget()->windowTitle(), readerName(0));
        }
    }

    // The page state, the title and the picture all name `page`.
    static void theReaderShows(int page) {
        QCOMPARE(dati().pageState().CurrentPage, page);
        QCOMPARE(dati().VScroll2()->value(), page);
        QCOMPARE(dati().widget()->windowTitle(), readerName(page));
        const auto& picture = dati().Image1()->picture();
        QVERIFY(picture.has_value());
        QCOMPARE(QFileInfo(picture->file.path).fileName(), pageFile(page));
    }

    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestDownloadWait)
#include "tst_downloadwait.moc"
