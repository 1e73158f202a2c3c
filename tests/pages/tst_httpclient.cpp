#include "PublisherSite.h"
#include "RawHttp.h"
#include "SiteContents.h"
#include "SiteTestSupport.h"
#include "net/DownloadWait.h"
#include "net/HttpClient.h"
#include "support/InsideTheWait.h"
#include "support/RefusedAddress.h"
#include "support/RepeatWitness.h"
#include "support/TestMain.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Counts its paint events, and those that came while a request was waiting.
class PaintCounter : public QWidget {
public:
    bool waiting = false;
    int paintsWhileWaiting = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (waiting) {
            ++paintsWhileWaiting;
        }
    }
};

// Counts the closes it is asked for, and refuses them.
class CloseCounter : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        event->ignore();
    }
};

// The process's resident memory at its peak since the last reset, in bytes.
qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

bool resetPeakResident() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Stops `site` when the process holds more than `limitBytes` or when
// `limitMs` have passed, whichever comes first: a client that keeps reading
// without end then still comes back, and the test fails instead of the
// machine. Watches from a thread of its own, as nothing of the test's runs
// while a download waits.
class RunawayGuard {
public:
    RunawayGuard(PublisherSite& site, qint64 limitBytes, std::chrono::milliseconds limit)
        : thread_([this, &site, limitBytes, limit] {
              const auto deadline = std::chrono::steady_clock::now() + limit;
              std::unique_lock lock(mutex_);
              while (!done_ && std::chrono::steady_clock::now() < deadline &&
                     residentBytes() < limitBytes) {
                  wake_.wait_for(lock, std::chrono::milliseconds(20));
              }
              if (!done_) {
                  fired = true;
                  site.stop();
              }
          }) {}
    ~RunawayGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    std::atomic<bool> fired = false;

private:
    static qint64 residentBytes() {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) {
            return 0;
        }
        return statm.readAll().split(' ').value(1).toLongLong() * 4096;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// AddressSanitizer keeps freed memory aside for a while: the bounds on memory
// grow with it.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 kMemoryScale = 3;
#else
constexpr qint64 kMemoryScale = 1;
#endif

const QString kUnresolvableBase = QStringLiteral("http://velmora-proxytest.invalid/");

using Reason = TransferFailure::Reason;

// Why a request failed; nothing when it did not.
std::optional<Reason> failureOf(HttpClient& client, const QString& address) {
    try {
        client.OpenURL(address);
    } catch (const TransferError& error) {
        return error.reason();
    }
    return std::nullopt;
}

}  // namespace

Q_DECLARE_METATYPE(TransferFailure::Reason)

class TestHttpClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(site_.start()); }

    void init() { SiteTest::freshCase(site_); }

    // The body comes back whatever the status: a page or the error document.
    void returnsTheWholeBodyWhateverTheStatus_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a page") << "scr/primi/Lacasasullago 3.jpg" << site_.pageImage(1, 3);
        QTest::newRow("status 404")
            << "scr/primi/Ilcustodedelfaro 0.jpg" << SiteContents::errorDocument();
        QTest::newRow("a large body") << "scr/x" << QByteArray("VELMORA-").repeated(1 << 20);
    }
    void returnsTheWholeBodyWhateverTheStatus() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        site_.addFault(SiteTest::fault(QStringLiteral("large=8388608,prefix=/scr/x")));
        HttpClient client;
        QCOMPARE(client.OpenURL(site_.baseUrl() + path), body);
    }

    // A body can be taken piece by piece as it arrives, never held whole by
    // the client; a taker that refuses a piece stops the transfer there, and
    // the client goes on with the next request.
    void handsTheBodyOnAsItArrives() {
        site_.addFault(SiteTest::fault(QStringLiteral("large=8388608,prefix=/scr/x")));
        HttpClient client;
        QByteArray body;
        qsizetype largestPiece = 0;
        const qint64 length =
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/x"), [&](QByteArrayView piece) {
                body.append(piece);
                largestPiece = std::max(largestPiece, piece.size());
                return true;
            });
        QCOMPARE(length, body.size());
        QCOMPARE(body, QByteArray("VELMORA-").repeated(1 << 20));
        QVERIFY2(largestPiece <= 1024 * 1024, qPrintable(QString::number(largestPiece)));

        int pieces = 0;
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/x"), [&pieces](QByteArrayView) {
                ++pieces;
                return false;
            }));
        QCOMPARE(pieces, 1);
        QCOMPARE(client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 2.jpg")),
                 site_.pageImage(1, 2));
    }

    void raisesWhenNoCompleteAnswerArrives_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("siteDown");
        QTest::addColumn<Reason>("reason");
        QTest::newRow("site down") << QString() << true << Reason::NoConnection;
        QTest::newRow("closed without an answer") << "drop" << false << Reason::ConnectionLost;
        QTest::newRow("body cut short") << "truncate" << false << Reason::ConnectionLost;
        QTest::newRow("no answer within the timeout") << "delay=5000" << false << Reason::TooSlow;
        QTest::newRow("a server error") << "status=502" << false << Reason::SiteInTrouble;
    }
    void raisesWhenNoCompleteAnswerArrives() {
        QFETCH(QString, fault);
        QFETCH(bool, siteDown);
        QFETCH(Reason, reason);
        SiteTest::setTimeoutSeconds(SiteTest::kShortTimeoutSeconds);
        const RefusedAddress downSite;
        QVERIFY(downSite.isValid());
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        const QString base = siteDown ? downSite.base() : site_.baseUrl();
        HttpClient client;
        QCOMPARE(failureOf(client, base + QStringLiteral("scr/primi/Lacasasullago 1.jpg")), reason);
    }

    // An address that fails before anything is sent fails at once, and the
    // client serves the next request.
    void failsAtOnceOnAnAddressItCannotUse() {
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(TransferError, client.OpenURL(QStringLiteral("http://[bad/")));
        QVERIFY_THROWS_EXCEPTION(TransferError,
                                 client.OpenURL(QStringLiteral("nohttp://127.0.0.1/")));
        QVERIFY(!client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 1.jpg"))
                     .isEmpty());
    }

    // A client deleted while it waits (its window unloaded meanwhile) ends the
    // wait with a failed transfer.
    void clientDeletedWhileWaiting() {
        site_.addFault(SiteTest::fault(QStringLiteral("delay=600")));
        auto* client = new HttpClient;
        const InsideTheWait unload([client] { client->deleteLater(); });
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            client->OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 2.jpg")));
    }

    // One connection serves a run of requests.
    void keepsTheConnectionAlive() {
        HttpClient client;
        for (int n = 0; n <= 5; ++n) {
            client.OpenURL(site_.baseUrl() +
                           QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(n));
        }
        const QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), 6);
        for (const SiteRequest& request : requests) {
            QCOMPARE(request.clientPort, requests.first().clientPort);
        }
    }

    // While a request waits, clicks, keys, shortcuts and a close made meanwhile
    // are dropped, not kept for later; windows still repaint, under a busy
    // cursor.
    void dropsUserInputButRepaintsWhileWaiting() {
        CloseCounter window;
        auto* button = new QPushButton(QStringLiteral("Avanti"), &window);
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &window);
        auto* canvas = new PaintCounter;
        canvas->setParent(&window);
        canvas->setGeometry(0, 40, 100, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int actions = 0;
        connect(button, &QPushButton::clicked, this, [&actions] { ++actions; });
        connect(shortcut, &QShortcut::activated, this, [&actions] { ++actions; });
        const auto userInput = [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        };
        bool busyCursor = false;
        const InsideTheWait meanwhile([&] {
            busyCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            canvas->waiting = true;
            canvas->update();
            userInput();
            QCoreApplication::postEvent(&window, new QCloseEvent);
        });
        site_.addFault(SiteTest::fault(QStringLiteral("delay=600")));
        HttpClient client;
        client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 0.jpg"));
        canvas->waiting = false;
        QCoreApplication::processEvents();

        QVERIFY(busyCursor);
        QVERIFY(canvas->paintsWhileWaiting > 0);
        QCOMPARE(actions, 0);
        QCOMPARE(window.closes, 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The same input after the wait does reach the window.
        userInput();
        QCOMPARE(actions, 3);
    }

    // Timers and queued calls of the program (here of a control of its own)
    // do not run while a request waits; the request's own do, and a timer goes
    // on once the wait is over.
    void nothingOfOursRunsWhileWaiting() {
        QWidget ours;
        bool waiting = false;
        int runWhileWaiting = 0;
        int ticksAfter = 0;
        QTimer repeating(&ours);
        connect(&repeating, &QTimer::timeout, &ours, [&] {
            runWhileWaiting += waiting ? 1 : 0;
            ticksAfter += waiting ? 0 : 1;
        });
        const auto runs = [&] { runWhileWaiting += waiting ? 1 : 0; };
        const InsideTheWait meanwhile([&] {
            waiting = true;
            repeating.start(10);
            QTimer::singleShot(0, &ours, runs);
            QTimer::singleShot(20, &ours, runs);
            QMetaObject::invokeMethod(&ours, runs, Qt::QueuedConnection);
        });
        site_.addFault(SiteTest::fault(QStringLiteral("delay=500")));
        HttpClient client;
        const QByteArray body =
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 3.jpg"));
        waiting = false;

        QCOMPARE(body, site_.pageImage(1, 3));
        QCOMPARE(runWhileWaiting, 0);
        QTRY_VERIFY(ticksAfter > 0);
    }

    // A held button that repeats its click stops when its click starts a
    // download, and lets go without one more click: one click per press.
    void aHeldButtonStopsRepeating() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Avanti"), &window);
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(100);
        button->setAutoRepeatInterval(20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=300")));
        HttpClient client;
        int clicks = 0;
        int nested = 0;
        bool inClick = false;
        connect(button, &QPushButton::clicked, this, [&] {
            nested += inClick ? 1 : 0;
            ++clicks;
            const QScopedValueRollback clicking(inClick, true);
            client.OpenURL(site_.baseUrl() +
                           QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(clicks));
        });
        constexpr int kPresses = 2;
        for (int press = 0; press < kPresses; ++press) {
            QTest::mousePress(button, Qt::LeftButton);
            // The click comes from the repeat, while the button is held.
            QTRY_COMPARE(clicks, press + 1);
            // Held on after the download for as long as the button takes
            // to repeat five times.
            ButtonRepeatWitness witness(button->autoRepeatDelay(), button->autoRepeatInterval());
            witness.start();
            QTRY_VERIFY(witness.repeats() >= 5);
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        QCOMPARE(nested, 0);
        QCOMPARE(clicks, kPresses);
        QCOMPARE(site_.requestLog().size(), kPresses);
    }

    // Esc gives up the request in progress: a failed transfer. Other keys
    // pressed meanwhile are dropped.
    void escGivesUp() {
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        site_.addFault(SiteTest::fault(QStringLiteral("delay=30000")));
        const InsideTheWait meanwhile([&window] {
            QTest::keyClick(&window, Qt::Key_A);
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        HttpClient client;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(
            failureOf(client, site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 4.jpg")),
            Reason::GivenUp);
        // Long before the site would have answered.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The client goes on with the next request.
        site_.clearFaults();
        QCOMPARE(client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 4.jpg")),
                 site_.pageImage(1, 4));
    }

    // A site that sends without end, or too slowly, fails the request soon
    // after the timeout at the latest, with memory bounded; a slow site that
    // keeps to the least rate still delivers the whole page.
    void aSiteTooLargeOrTooSlow_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("delivers");
        QTest::addColumn<Reason>("reason");
        QTest::newRow("endless body") << "endless" << false << Reason::TooMuch;
        QTest::newRow("body announced far too large")
            << "large=100000000" << false << Reason::TooMuch;
        QTest::newRow("a trickle below 1 KiB a second")
            << "trickle=100,every=200" << false << Reason::TooSlow;
        QTest::newRow("a byte now and then, never silent for long")
            << "trickle=1,every=400" << false << Reason::TooSlow;
        QTest::newRow("slow, but above the least rate")
            << "trickle=8192,every=40" << true << Reason::GivenUp;  // not read: it delivers
    }
    void aSiteTooLargeOrTooSlow() {
        QFETCH(QString, fault);
        QFETCH(bool, delivers);
        QFETCH(Reason, reason);
        constexpr qint64 kTimeoutMs = 1000;
        constexpr qint64 kMemoryLimit = kMemoryScale * 512LL * 1024 * 1024;
        constexpr qint64 kPeakGrowthLimit = kMemoryScale * 320LL * 1024 * 1024;
        SiteTest::setTimeoutSeconds(kTimeoutMs / 1000.0);
        PublisherSite site;
        QVERIFY(site.start());
        site.addFault(SiteTest::fault(fault));
        QVERIFY(resetPeakResident());
        const qint64 peakBefore = peakResidentBytes();
        HttpClient client;
        const QString address = site.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 5.jpg");
        std::optional<Reason> failed;
        QByteArray body;
        QElapsedTimer clock;
        clock.start();
        {
            const RunawayGuard guard(site, kMemoryLimit, std::chrono::seconds(60));
            try {
                body = client.OpenURL(address);
            } catch (const TransferError& error) {
                failed = error.reason();
            }
            QVERIFY2(!guard.fired, "the request went on past every bound");
        }
        QCOMPARE(failed.has_value(), !delivers);
        if (failed) {
            QCOMPARE(*failed, reason);
        }
        if (delivers) {
            QCOMPARE(body, site.pageImage(1, 5));
        } else {
            // Within a few timeouts, not at the end of a body that never ends.
            QVERIFY(clock.elapsed() < 10 * kTimeoutMs);
        }
        QVERIFY2(peakResidentBytes() - peakBefore < kPeakGrowthLimit,
                 qPrintable(QString::number(peakResidentBytes() - peakBefore)));
    }

    // The system's proxy (here the http_proxy environment) carries requests
    // to other hosts; a loopback address is reached directly all the same.
    void systemProxyButNeverForLoopback() {
        PublisherSite proxy;
        QVERIFY(proxy.start());
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1/").arg(proxy.port()).toUtf8());
        const auto unsetProxy = qScopeGuard([] { qunsetenv("http_proxy"); });
        HttpClient client;
        const QString page = QStringLiteral("scr/primi/Lacasasullago 6.jpg");

        // The name does not resolve: only the proxy can answer for it, and the
        // client must not try to resolve it itself.
        const QUrl far(kUnresolvableBase + page);
        QCOMPARE(client.OpenURL(far.toString()), SiteContents::errorDocument());
        QCOMPARE(proxy.requestLog(), QStringList{QStringLiteral("GET ") + far.toEncoded()});

        proxy.clearRequests();
        QCOMPARE(client.OpenURL(site_.baseUrl() + page), site_.pageImage(1, 6));
        QCOMPARE(proxy.requestLog(), QStringList());
        QCOMPARE(site_.requestLog(),
                 QStringList{QStringLiteral("GET /scr/primi/Lacasasullago%206.jpg")});
    }

    // The wait ends with no answer when the application quits meanwhile: that
    // is a failure, not an empty page, and the transfer it leaves off is gone
    // with it. Last of the tests: once the application quits, no event loop
    // runs again in this process.
    void aWaitEndedWithoutAnAnswerFails() {
        site_.addFault(SiteTest::fault(QStringLiteral("delay=300")));
        const InsideTheWait meanwhile([] { QCoreApplication::exit(0); });
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 4.jpg")));
        // By the time a later request for it comes back the site has answered
        // the first one too: a transfer left behind would take that answer
        // now, into a frame that is gone.
        QCOMPARE(rawRequest(site_.port(), "/scr/primi/Lacasasullago%204.jpg").body,
                 site_.pageImage(1, 4));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
