#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "display/PageBox.h"
#include "forms/FormWidget.h"
#include "library/BookCatalogue.h"
#include "support/BoxPicture.h"
#include "support/CataloguePages.h"
#include "support/PageImages.h"
#include "support/ReaderBook.h"
#include "support/SiteTestSupport.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

using ReaderBook::book;
using ReaderBook::pageFile;
using ReaderBook::readerName;

// A page change that has not ended after this long has hung.
constexpr int kPageChangeEndsMs = 20000;

// Lets the event loop run until the box has nothing left to decode.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(QTest::qWaitFor([] { return dati().Image1()->isIdle(); }));
    QCoreApplication::processEvents();
}

using Keys = QList<int>;

// Gives `target` the focus as a user does: Tab from the control that has it.
bool tabTo(QWidget* target) {
    for (int presses = 0; presses < 20 && QApplication::focusWidget() != target; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : target->window(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

}  // namespace

Q_DECLARE_METATYPE(Bars)

// The reader's keys go where the focus is. A focused scroll bar keeps its
// arrow keys: they step by its small change (page bar 1 page, band bar 40
// rows). Page Up and Page Down turn the page by one wherever the focus is;
// with the focus on any other control the arrows move the band. The wheel
// over the page moves the band.
class TestDatiKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ReaderBook::open(site_)); }

    void cleanupTestCase() { ReaderBook::close(site_); }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void keysGoWhereTheFocusIs_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<Bars>("after");

        const Keys pageDown2{Qt::Key_PageDown, Qt::Key_PageDown};
        const Keys pageDown2Up1{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp};
        const Keys down3Up1{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up};
        const Keys right2Left1{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left};

        // The reader's own keys, on any control that is not a scroll bar. A page
        // turn brings the band to the top.
        for (const char* control : {"Image1", "seg(2)", "rich(4)", "indietro", "esci"}) {
            QTest::addRow("%s: Page Down twice", control) << control << pageDown2 << Bars{2, 0};
            QTest::addRow("%s: Page Down twice, Page Up", control)
                << control << pageDown2Up1 << Bars{1, 0};
            QTest::addRow("%s: Down three times, Up", control)
                << control << down3Up1 << Bars{0, 80};
            QTest::addRow("%s: band moved, then Page Down", control)
                << control << Keys{Qt::Key_Down, Qt::Key_PageDown} << Bars{1, 0};
        }

        // The page bar's own arrows: small change 1. Page Down and Page Up are
        // the reader's.
        QTest::newRow("page bar: Page Down twice") << "VScroll2" << pageDown2 << Bars{2, 0};
        QTest::newRow("page bar: Page Down twice, Page Up")
            << "VScroll2" << pageDown2Up1 << Bars{1, 0};
        QTest::newRow("page bar: Down three times, Up") << "VScroll2" << down3Up1 << Bars{2, 0};
        QTest::newRow("page bar: Right twice, Left") << "VScroll2" << right2Left1 << Bars{1, 0};

        // The band bar's own arrows: small change 40. Page Down and Page Up turn
        // the page.
        QTest::newRow("band bar: Page Down twice") << "VScroll" << pageDown2 << Bars{2, 0};
        QTest::newRow("band bar: Page Down twice, Page Up")
            << "VScroll" << pageDown2Up1 << Bars{1, 0};
        QTest::newRow("band bar: Down three times, Up") << "VScroll" << down3Up1 << Bars{0, 80};
        QTest::newRow("band bar: Right twice, Left") << "VScroll" << right2Left1 << Bars{0, 40};
    }
    void keysGoWhereTheFocusIs() {
        QFETCH(QString, focus);
        QFETCH(Keys, keys);
        QFETCH(Bars, after);
        dati().show();
        QWidget* window = dati().widget();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* target = window->findChild<QWidget*>(focus);
        QVERIFY(target);
        QVERIFY(tabTo(target));
        for (const int key : keys) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        }
        QCOMPARE(bars(), after);
        QCOMPARE(dati().pageState().CurrentPage, qint16(after.page));
        QCOMPARE(QApplication::focusWidget(), target);
    }

    // Whichever control has the focus, even a scroll bar, the wheel over the
    // page moves the band.
    void theWheelOverThePageMovesTheBand_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("page box") << "Image1";
        QTest::newRow("store button") << "seg(1)";
        QTest::newRow("page bar") << "VScroll2";
        QTest::newRow("band bar") << "VScroll";
    }
    void theWheelOverThePageMovesTheBand() {
        QFETCH(QString, focus);
        dati().show();
        QWidget* window = dati().widget();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(tabTo(window->findChild<QWidget*>(focus)));
        PageBox* box = dati().Image1();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent down(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &down);
        QVERIFY(dati().VScroll()->value() > 0);
        QCOMPARE(dati().VScroll2()->value(), 0);
    }

    // A large step of the page bar near the end stops at the last page: one
    // page change, one download, the last page shown.
    void aLargeStepStopsAtTheLastPage() {
        const int last = book().PageCount;
        QCOMPARE(last, 359);
        showOnPage(last - 2, dati().VScroll2());
        if (QTest::currentTestFailed()) {
            return;
        }
        site_.clearRequests();
        // A click on the bar below its thumb: the large step.
        QScrollBar* pages = dati().VScroll2();
        QStyleOptionSlider option;
        option.initFrom(pages);
        option.orientation = pages->orientation();
        option.minimum = pages->minimum();
        option.maximum = pages->maximum();
        option.sliderPosition = pages->sliderPosition();
        option.sliderValue = pages->value();
        option.singleStep = pages->singleStep();
        option.pageStep = pages->pageStep();
        option.subControls = QStyle::SC_All;
        const QRect below = pages->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                           QStyle::SC_ScrollBarAddPage, pages);
        QVERIFY(!below.isEmpty());
        QTest::mouseClick(pages, Qt::LeftButton, Qt::NoModifier, below.center());
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(last),
                                  kPageChangeEndsMs);
        QVERIFY(dati().widget()->windowTitle().endsWith(QStringLiteral("(pag. 359 di  359)")));
        QCOMPARE(bars(), (Bars{last, 0}));
        QCOMPARE(site_.requestLog(), QStringList{CataloguePages::bookPageRequest(book(), last)});
        QCOMPARE(BoxPicture::of(dati().Image1()),
                 BoxPicture::ofFile(pageFile(last), site_.pageImage(1, last)));
    }

    // At either end of the book a key that would turn past it does nothing:
    // no request, no page shown again (the page's file, rewritten meanwhile,
    // is not read). The key that turns back inwards then works as usual.
    void theEndsOfTheBookTurnNoFurther_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("outwards");
        QTest::addColumn<int>("inwards");
        QTest::addColumn<int>("inwardPage");
        const int last = book().PageCount;
        QTest::newRow("last page: Page Down on a button")
            << "esci" << last << int(Qt::Key_PageDown) << int(Qt::Key_PageUp) << last - 1;
        QTest::newRow("last page: Page Down on the page bar")
            << "VScroll2" << last << int(Qt::Key_PageDown) << int(Qt::Key_PageUp) << last - 1;
        QTest::newRow("last page: Down on the page bar")
            << "VScroll2" << last << int(Qt::Key_Down) << int(Qt::Key_Up) << last - 1;
        QTest::newRow("page 0: Page Up on a button")
            << "seg(1)" << 0 << int(Qt::Key_PageUp) << int(Qt::Key_PageDown) << 1;
        QTest::newRow("page 0: Page Up on the page bar")
            << "VScroll2" << 0 << int(Qt::Key_PageUp) << int(Qt::Key_PageDown) << 1;
    }
    void theEndsOfTheBookTurnNoFurther() {
        QFETCH(QString, focus);
        QFETCH(int, end);
        QFETCH(int, outwards);
        QFETCH(int, inwards);
        QFETCH(int, inwardPage);
        QWidget* target = dati().widget()->findChild<QWidget*>(focus);
        QVERIFY(target);
        showOnPage(end, target);
        if (QTest::currentTestFailed()) {
            return;
        }
        const BoxPicture shownBefore = BoxPicture::of(dati().Image1());
        QCOMPARE(shownBefore.fileName, pageFile(end));
        const QByteArray other = site_.pageImage(1, 200);
        QVERIFY(TestFiles::write(Installation::pageFolderFile(pageFile(end)), other));
        site_.clearRequests();

        QTest::keyClick(target, static_cast<Qt::Key>(outwards));
        settle();
        QCOMPARE(bars(), (Bars{end, 0}));
        QCOMPARE(dati().widget()->windowTitle(), readerName(end));
        QCOMPARE(BoxPicture::of(dati().Image1()), shownBefore);
        QCOMPARE(site_.requestLog(), QStringList());

        // Inwards, the page after it comes; nothing was asked for before it.
        QTest::keyClick(target, static_cast<Qt::Key>(inwards));
        QTRY_COMPARE_WITH_TIMEOUT(dati().widget()->windowTitle(), readerName(inwardPage),
                                  kPageChangeEndsMs);
        QCOMPARE(site_.requestLog(),
                 inwardPage > book().OpeningPages
                     ? QStringList{CataloguePages::bookPageRequest(book(), inwardPage)}
                     : QStringList());
        QCOMPARE(BoxPicture::of(dati().Image1()).fileName, pageFile(inwardPage));
        QVERIFY(
            TestFiles::write(Installation::pageFolderFile(pageFile(end)), site_.pageImage(1, end)));
    }

private:
    // The reader shown on `page`, with the focus on `focus`.
    void showOnPage(int page, QWidget* focus) {
        dati().show();
        QWidget* window = dati().widget();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(tabTo(focus));
        dati().VScroll2()->setValue(page);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), readerName(page), kPageChangeEndsMs);
        settle();
    }

    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestDatiKeys)
#include "tst_datikeys.moc"
