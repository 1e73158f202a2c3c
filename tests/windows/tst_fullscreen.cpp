#include "PublisherSite.h"
#include "app/AppState.h"
#include "display/PageBox.h"
#include "forms/BusyState.h"
#include "forms/FormWidget.h"
#include "library/BookCatalogue.h"
#include "support/CataloguePages.h"
#include "support/InsideTheWait.h"
#include "support/PageImages.h"
#include "support/ReaderBook.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>

namespace {

using ReaderBook::book;
using ReaderBook::pageFile;
using ReaderBook::readerName;

// A download that has not ended after this long has hung.
constexpr int kDownloadEndsMs = 20000;
// A page slower than the test's keys.
constexpr int kSlowPageMs = 1500;
// Mean difference per channel under which two pictures are the same.
constexpr double kSamePicture = 2.0;

Form& formNamed(const QString& name) {
    return name == QLatin1String("reader") ? static_cast<Form&>(dati())
                                           : static_cast<Form&>(menu());
}

// Every widget of the window's controls, with the place it has now.
QList<QRect> controlPlaces(Form& form) {
    QList<QRect> places;
    for (QObject* control : form.controls()) {
        if (auto* widget = qobject_cast<QWidget*>(control)) {
            places << widget->geometry();
        }
    }
    return places;
}

// A rectangle's edges times the client's growth on each axis.
QRect scaled(const QRect& r, double x, double y) {
    return QRect(QPoint(qRound(r.left() * x), qRound(r.top() * y)),
                 QPoint(qRound((r.right() + 1) * x) - 1, qRound((r.bottom() + 1) * y) - 1));
}

// Within `slack` pixels on every edge: the resizer keeps places in whole
// twips, and a place rounded to a pixel before grows with the window.
bool near(const QRect& a, const QRect& b, int slack) {
    return qAbs(a.left() - b.left()) <= slack && qAbs(a.top() - b.top()) <= slack &&
           qAbs(a.right() - b.right()) <= slack && qAbs(a.bottom() - b.bottom()) <= slack;
}

QSize deviceBox() {
    const PageBox* box = dati().Image1();
    return QSize(qRound(box->width() * box->devicePixelRatioF()),
                 qRound(box->height() * box->devicePixelRatioF()));
}

QImage shown() {
    if (!QTest::qWaitFor([] { return dati().Image1()->isPictureReady(); })) {
        return QImage();
    }
    return dati().Image1()->grab().toImage();
}

void pressFullScreen(QWidget* window) {
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, Qt::Key_F11);
}

}  // namespace

// F11 puts the reader or the library on the whole screen, its controls in
// proportion, and gives back the size and place of before; at every load the
// window has its own size again. The key passes while a download is awaited
// and starts none.
class TestFullScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ReaderBook::open(site_)); }

    void cleanupTestCase() { ReaderBook::close(site_); }

    void cleanup() {
        UnloadAllWindows();
        frmSplash().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        site_.clearFaults();
    }

    void theKeyTogglesFullScreen_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("reader") << "reader" << QPoint(40, 30);
        QTest::newRow("reader, elsewhere") << "reader" << QPoint(300, 200);
        QTest::newRow("library") << "library" << QPoint(40, 30);
        QTest::newRow("library, elsewhere") << "library" << QPoint(250, 120);
    }
    void theKeyTogglesFullScreen() {
        QFETCH(QString, window);
        QFETCH(QPoint, place);
        Form& form = formNamed(window);
        form.show();
        QWidget* widget = form.widget();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        widget->move(place);
        QTRY_COMPARE(widget->pos(), place);
        const QRect before = widget->geometry();
        const QList<QRect> placesBefore = controlPlaces(form);

        pressFullScreen(widget);
        const QRect screen = widget->screen()->geometry();
        QTRY_VERIFY(widget->isFullScreen());
        QTRY_COMPARE(widget->geometry(), screen);
        const double x = double(screen.width()) / before.width();
        const double y = double(screen.height()) / before.height();
        const int slack = qCeil(std::max(x, y));
        const QList<QRect> placesFull = controlPlaces(form);
        QCOMPARE(placesFull.size(), placesBefore.size());
        for (qsizetype i = 0; i < placesFull.size(); ++i) {
            const QRect expected = scaled(placesBefore[i], x, y);
            QVERIFY2(near(placesFull[i], expected, slack),
                     qPrintable(QStringLiteral("control %1: %2,%3 %4x%5, not %6,%7 %8x%9")
                                    .arg(i)
                                    .arg(placesFull[i].x())
                                    .arg(placesFull[i].y())
                                    .arg(placesFull[i].width())
                                    .arg(placesFull[i].height())
                                    .arg(expected.x())
                                    .arg(expected.y())
                                    .arg(expected.width())
                                    .arg(expected.height())));
        }

        pressFullScreen(widget);
        QTRY_VERIFY(!widget->isFullScreen());
        QTRY_COMPARE(widget->geometry(), before);
        QCOMPARE(controlPlaces(form), placesBefore);
    }

    // Full screen, the box shows the band at the screen's own pixels: the
    // page scaled once, smoothly, to the box's device size.
    void theFullScreenPageIsSharp() {
        dati().show();
        QWidget* widget = dati().widget();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QSize small = deviceBox();
        pressFullScreen(widget);
        QTRY_VERIFY(widget->isFullScreen());
        QTRY_VERIFY(deviceBox().width() > small.width() && deviceBox().height() > small.height());
        QVERIFY(QTest::qWaitFor([] { return dati().Image1()->isIdle(); }));
        const QImage picture = shown();
        QCOMPARE(picture.size(), deviceBox());
        const QImage sharp = PageImages::expected(pageFile(0), QRect(0, 0, 1240, 700), deviceBox());
        QVERIFY(PageImages::meanDifference(picture, sharp) < kSamePicture);
    }

    // The key works while a page downloads and starts no second download;
    // the page comes as it would have.
    void theKeyPassesWhileADownloadIsAwaited() {
        dati().show();
        QWidget* widget = dati().widget();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QRect before = widget->geometry();
        const int page = book().OpeningPages + 1;
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1").arg(kSlowPageMs)));
        site_.clearRequests();
        bool busyAtTheKey = false;
        bool fullWhileBusy = false;
        {
            const InsideTheWait atTheWait([&] {
                busyAtTheKey = BusyState::instance().isBusy();
                pressFullScreen(widget);
                QCoreApplication::processEvents();
                fullWhileBusy = BusyState::instance().isBusy() && widget->isFullScreen();
            });
            dati().VScroll2()->setValue(page);
            QTRY_COMPARE_WITH_TIMEOUT(widget->windowTitle(), readerName(page), kDownloadEndsMs);
        }
        QVERIFY(busyAtTheKey);
        QVERIFY(fullWhileBusy);
        QCOMPARE(site_.requestLog(), QStringList{CataloguePages::bookPageRequest(book(), page)});
        QTRY_COMPARE(widget->geometry(), widget->screen()->geometry());
        pressFullScreen(widget);
        QTRY_COMPARE(widget->geometry(), before);
        QCOMPARE(site_.requestLog().size(), 1);
    }

    // A window unloaded full screen has its own size again at the next load.
    void everyLoadHasTheWindowsOwnSize_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("reader") << "reader";
        QTest::newRow("library") << "library";
    }
    void everyLoadHasTheWindowsOwnSize() {
        QFETCH(QString, window);
        Form& form = formNamed(window);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
        const QSize atLoad = form.widget()->size();
        const QList<QRect> placesAtLoad = controlPlaces(form);
        pressFullScreen(form.widget());
        QTRY_VERIFY(form.widget()->isFullScreen());
        QTRY_VERIFY(form.widget()->size() != atLoad);
        form.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(form.widget()));
        QVERIFY(!form.widget()->isFullScreen());
        QCOMPARE(form.widget()->size(), atLoad);
        QCOMPARE(controlPlaces(form), placesAtLoad);
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestFullScreen)
#include "tst_fullscreen.moc"
