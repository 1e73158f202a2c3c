#include "PublisherSite.h"
#include "forms/BusyState.h"
#include "support/Downloads.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"
#include "windows/CoverPicture.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

namespace {

// Row 3 of the catalogue, "Nebbia a Trieste": opening pages 0 to 18.
constexpr int kRow = 3;
// Long enough for many frames of a 60 Hz monitor.
constexpr int kSlowPageMs = 600;
// The compositor answers a full-screen request well within this.
constexpr int kSettleMs = 10000;

// The window's own action that F11 triggers.
QAction* fullScreenAction(QWidget* window) {
    const QList<QAction*> actions = window->findChildren<QAction*>();
    const auto found = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return action->shortcuts().contains(QKeySequence(Qt::Key_F11));
    });
    return found == actions.end() ? nullptr : *found;
}

const BookEntry& book() {
    return BookCatalogue::builtInRows()[kRow - 1];
}

// Keeps a window drawing one frame after another, as an animation does: each
// frame asks the compositor for the next one. On Wayland the next frame comes
// only when the compositor's frame callback is handled, which Qt does through
// its own queued calls and timers.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget* window) : window_(window) {
        window_->windowHandle()->installEventFilter(this);
        window_->windowHandle()->requestUpdate();
    }
    int frames() const { return frames_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            ++frames_;
            window_->update();
            static_cast<QWindow*>(watched)->requestUpdate();
        }
        return false;
    }

private:
    QWidget* window_;
    int frames_ = 0;
};

}  // namespace

// A native Wayland client: while a page downloads, and after it, the window
// goes on drawing frames; F11 goes full screen and back.
class TestWaylandWait : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(site_.start());
        SiteTest::freshCase(site_);
        SiteTest::setTimeoutSeconds(10);
    }

    void threeDownloadsInARowLeaveTheWindowDrawing() {
        menu().show();
        QTest::mouseClick(menu().Image1(kRow), Qt::LeftButton);
        QVERIFY(Downloads::settle());
        QVERIFY(frmSplash().isLoaded());
        QTest::mouseClick(frmSplash().label(3), Qt::LeftButton);
        QVERIFY(dati().isLoaded());
        QVERIFY(QTest::qWaitForWindowExposed(dati().widget()));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=%1,prefix=/scr/%2")
                                           .arg(kSlowPageMs)
                                           .arg(book().DefaultRemoteFolder)));

        const FrameCounter counter(dati().widget());
        int framesAtStart = 0;
        int framesAtEnd = 0;
        const auto began = connect(&BusyState::instance(), &BusyState::began,
                                   [&] { framesAtStart = counter.frames(); });
        const auto ended = connect(&BusyState::instance(), &BusyState::ended,
                                   [&] { framesAtEnd = counter.frames(); });
        for (int page = book().OpeningPages + 1; page <= book().OpeningPages + 3; ++page) {
            dati().VScroll2()->setValue(page);
            QVERIFY(Downloads::settle());
            // These frames came while the download was awaited.
            const int framesInside = framesAtEnd - framesAtStart;
            QVERIFY2(framesInside >= 2,
                     qPrintable(
                         QStringLiteral("page %1: %2 frames inside").arg(page).arg(framesInside)));
            QCOMPARE(dati().pageState().CurrentPage, page);
        }
        disconnect(began);
        disconnect(ended);

        const int framesAfter = counter.frames();
        QVERIFY2(QTest::qWaitFor([&] { return counter.frames() >= framesAfter + 5; }),
                 "the window stopped drawing after the downloads");
    }

    // F11's toggle on a native Wayland client: the compositor puts the reader
    // on the whole screen, and gives it back its size. The toggle is the
    // window's F11 action, triggered here: the compositor gives a window the
    // keyboard when it sees fit (no client may take it), and a shortcut needs
    // it; the key itself is the offscreen and X11 tests' (tst_fullscreen,
    // the end-to-end runs).
    void fullScreenAndBack() {
        dati().show();
        QWidget* window = dati().widget();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAction* toggle = fullScreenAction(window);
        QVERIFY(toggle);
        const QSize before = window->size();
        toggle->trigger();
        QTRY_VERIFY(window->isFullScreen());
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), window->screen()->size(), kSettleMs);
        toggle->trigger();
        QTRY_VERIFY(!window->isFullScreen());
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), before, kSettleMs);
    }

    void cleanupTestCase() {
        UnloadAllWindows();
        frmSplash().unload();
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestWaylandWait)
#include "tst_waylandwait.moc"
