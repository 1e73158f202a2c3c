#include "PublisherSite.h"
#include "SiteContents.h"
#include "net/HttpClient.h"
#include "support/BusyDownloads.h"
#include "support/Downloads.h"
#include "support/InsideTheWait.h"
#include "support/RawHttp.h"
#include "support/RefusedAddress.h"
#include "support/RepeatWitness.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

#include <QCloseEvent>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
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

// Stops `site` when the process holds more than `limitBytes` or when
// `limitMs` have passed, whichever comes first: a client that keeps reading
// without end then still comes back, and the test fails instead of the
// machine. Watches from a thread of its own, whatever the event loop is doing.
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

// A click's handler that downloads: busy while it awaits; `downloading` is
// true meanwhile.
QCoro::Task<> downloadOnClick(HttpClient& client, QString address, bool& downloading) {
    const QScopedValueRollback flag(downloading, true);
    try {
        co_await SiteTest::whileBusy(client, client.OpenURL(std::move(address)));
    } catch (const TransferError&) {
        // The request log tells what was asked for.
    }
}

using Reason = TransferFailure::Reason;

// Why a request failed; nothing when it did not. `busy`: awaited as a
// handler awaits it, Esc giving it up.
std::optional<Reason> failureOf(HttpClient& client, const QString& address, bool busy = false) {
    try {
        if (busy) {
            SiteTest::fetchWhileBusy(client, address);
        } else {
            SiteTest::fetch(client, address);
        }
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

    // Only a page comes back: a 2xx answer (after redirects, and not 206)
    // whose body begins as a JPEG picture, or is empty. Every other answer
    // fails with its reason and its status. A body the site encodes unasked
    // is decoded; the request never asks for an encoding.
    void onlyAPageComesBack_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("reason");  // -1: none, the body comes back
        QTest::addColumn<long>("status");
        QTest::addColumn<qint64>("retryAfter");
        const QString page = QStringLiteral("scr/primi/Lacasasullago 3.jpg");
        const QByteArray image = site_.pageImage(1, 3);
        const auto fails = [&](const char* name, const QString& fault, Reason reason,
                               long status = 0, qint64 retryAfter = 0, const QString& at = {}) {
            QTest::newRow(name) << (at.isEmpty() ? page : at) << fault << QByteArray()
                                << int(reason) << status << retryAfter;
        };
        const auto delivers = [&](const char* name, const QString& path, const QString& fault,
                                  const QByteArray& body) {
            QTest::newRow(name) << path << fault << body << -1 << 0L << qint64(0);
        };
        delivers("a page", page, QString(), image);
        delivers("a large picture", QStringLiteral("scr/x"), "large=8388608,prefix=/scr/x",
                 SiteContents::fillerBody(8388608));
        delivers("an empty body", page, "empty", QByteArray(""));
        delivers("a page a few bytes at a time", page, "trickle=2,every=0", image);
        delivers("gzip-encoded unasked", page, "gzip", image);
        delivers("deflate-encoded unasked", page, "deflate", image);
        fails("404", QString(), Reason::NotOnSite, 404, 0,
              QStringLiteral("scr/primi/Ilcustodedelfaro 0.jpg"));
        fails("410", "status=410", Reason::NotOnSite, 410);
        fails("403", "status=403", Reason::Refused, 403);
        fails("401", "status=401", Reason::Refused, 401);
        fails("429 with its wait", "status=429,retry=120", Reason::AskedToWait, 429, 120);
        fails("429 without a wait", "status=429", Reason::AskedToWait, 429);
        fails("503 with a wait", "status=503,retry=30", Reason::SiteInTrouble, 503, 30);
        fails("304 never asked for", "status=304", Reason::UnexpectedStatus, 304);
        fails("400", "status=400", Reason::UnexpectedStatus, 400);
        fails("206, half the page", "partial", Reason::PartOnly, 206);
        fails("a web page with 200", "notimage", Reason::NotAPage);
        fails("a soft 404: the error document with 200", "status=200", Reason::NotAPage);
        fails("a captive portal's login page", "portal", Reason::NotAPage);
        fails("an encoding no one knows", "badencoding", Reason::UnreadableEncoding);
    }
    void onlyAPageComesBack() {
        QFETCH(QString, path);
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        QFETCH(int, reason);
        QFETCH(long, status);
        QFETCH(qint64, retryAfter);
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        HttpClient client;
        std::optional<TransferFailure> failure;
        QByteArray got;
        try {
            got = SiteTest::fetch(client, site_.baseUrl() + path);
        } catch (const TransferError& error) {
            failure = error.failure();
        }
        QCOMPARE(failure.has_value(), reason >= 0);
        if (failure) {
            QCOMPARE(int(failure->reason), reason);
            QCOMPARE(failure->status, status);
            QCOMPARE(failure->retryAfterSeconds, retryAfter);
            QCOMPARE(failure->address, site_.baseUrl() + path);
        } else {
            QCOMPARE(got, body);
        }
        for (const SiteRequest& request : site_.requests()) {
            QVERIFY2(request.acceptEncoding.isNull(), qPrintable(request.acceptEncoding));
        }
    }

    // What is no page is dropped as it comes: an error document as large as
    // a page is never held, nor a web page larger than any page.
    void theBodyOfWhatIsNoPageIsNotKept_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a web page") << "notimage";
        QTest::newRow("a 404") << "status=404";
    }
    void theBodyOfWhatIsNoPageIsNotKept() {
        QFETCH(QString, fault);
        site_.addFault(SiteTest::fault(fault));
        HttpClient client;
        qint64 handedOn = 0;
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            SiteTest::fetch(client,
                            site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 3.jpg"),
                            [&handedOn](QByteArrayView piece) {
                                handedOn += piece.size();
                                return true;
                            }));
        QCOMPARE(handedOn, qint64(0));
    }

    // A body can be taken piece by piece as it arrives, never held whole by
    // the client; a taker that refuses a piece stops the transfer there, and
    // the client goes on with the next request.
    void handsTheBodyOnAsItArrives() {
        site_.addFault(SiteTest::fault(QStringLiteral("large=8388608,prefix=/scr/x")));
        HttpClient client;
        QByteArray body;
        qsizetype largestPiece = 0;
        const qint64 length = SiteTest::fetch(
            client, site_.baseUrl() + QStringLiteral("scr/x"), [&](QByteArrayView piece) {
                body.append(piece);
                largestPiece = std::max(largestPiece, piece.size());
                return true;
            });
        QCOMPARE(length, body.size());
        QCOMPARE(body, SiteContents::fillerBody(8388608));
        QVERIFY2(largestPiece <= 1024 * 1024, qPrintable(QString::number(largestPiece)));

        int pieces = 0;
        QVERIFY_THROWS_EXCEPTION(TransferError,
                                 SiteTest::fetch(client, site_.baseUrl() + QStringLiteral("scr/x"),
                                                 [&pieces](QByteArrayView) {
                                                     ++pieces;
                                                     return false;
                                                 }));
        QCOMPARE(pieces, 1);
        QCOMPARE(SiteTest::fetch(client,
                                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 2.jpg")),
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
        QVERIFY_THROWS_EXCEPTION(TransferError,
                                 SiteTest::fetch(client, QStringLiteral("http://[bad/")));
        QVERIFY_THROWS_EXCEPTION(TransferError,
                                 SiteTest::fetch(client, QStringLiteral("nohttp://127.0.0.1/")));
        QVERIFY(!SiteTest::fetch(client,
                                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 1.jpg"))
                     .isEmpty());
    }

    // A client deleted while a request is awaited (its window unloaded
    // meanwhile) ends the request as a failed transfer, and the transfer is
    // gone with it.
    void clientDeletedWhileWaiting() {
        site_.addFault(SiteTest::fault(QStringLiteral("delay=600")));
        auto* client = new HttpClient;
        const QPointer<HttpClient> alive(client);
        const InsideTheWait unload([client] { client->deleteLater(); });
        QVERIFY_THROWS_EXCEPTION(
            TransferError,
            SiteTest::fetchWhileBusy(
                *client, site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 2.jpg")));
        QVERIFY(alive.isNull());
        // By the time a later request for it comes back the site has answered
        // the first one too: a transfer left behind would take that answer now.
        QCOMPARE(rawRequest(site_.port(), "/scr/primi/Lacasasullago%202.jpg").body,
                 site_.pageImage(1, 2));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // One connection serves a run of requests.
    void keepsTheConnectionAlive() {
        HttpClient client;
        for (int n = 0; n <= 5; ++n) {
            SiteTest::fetch(
                client, site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(n));
        }
        QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), 6);
        for (const SiteRequest& request : requests) {
            QCOMPARE(request.clientPort, requests.first().clientPort);
        }
    }

    // A small answer that is no page (a 404, a web page) fails its request
    // but keeps the connection for the next; a large one ends it.
    void keepsTheConnectionAfterASmallAnswerThatIsNoPage_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a 404") << "status=404,pages=1" << true;
        QTest::newRow("a 429") << "status=429,pages=1" << true;
        QTest::newRow("a web page with 200") << "notimage,pages=1" << true;
        QTest::newRow("a 304, no body") << "status=304,pages=1" << true;
        // Half a page is more than is read to be dropped.
        QTest::newRow("a 206 with half a page") << "partial,pages=1" << false;
        QTest::newRow("an encoding no one knows") << "badencoding,pages=1" << false;
    }
    void keepsTheConnectionAfterASmallAnswerThatIsNoPage() {
        QFETCH(QString, fault);
        QFETCH(bool, kept);
        QVERIFY(site_.pageImage(1, 1).size() / 2 > 64 * 1024);
        site_.addFault(SiteTest::fault(fault));
        HttpClient client;
        for (int n = 0; n <= 2; ++n) {
            try {
                SiteTest::fetch(
                    client,
                    site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(n));
            } catch (const TransferError&) {
                QCOMPARE(n, 1);
            }
        }
        const QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.last().clientPort == requests.first().clientPort, kept);
    }

    // The clients of two windows share their connections: the second one's
    // first request goes over the connection the first one left open, and
    // goes on using it after the first client is gone.
    void clientsShareTheirConnections() {
        const auto page = [this](int n) {
            return site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(n);
        };
        HttpClient reader;
        {
            HttpClient library;
            for (int n = 0; n <= 3; ++n) {
                SiteTest::fetch(library, page(n));
            }
            SiteTest::fetch(reader, page(4));
        }
        SiteTest::fetch(reader, page(5));
        QList<SiteRequest> requests = site_.requests();
        QCOMPARE(requests.size(), 6);
        for (const SiteRequest& request : requests) {
            QCOMPARE(request.clientPort, requests.first().clientPort);
        }
    }

    // While a handler awaits a request, clicks, keys, shortcuts and a close
    // made meanwhile are dropped, not kept for later; windows still repaint,
    // under a busy cursor.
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
        SiteTest::fetchWhileBusy(client,
                                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 0.jpg"));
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
    // go on while a handler awaits a request: the download does not hold the
    // event loop. The request brings its whole body all the same.
    void ourTimersRunWhileAwaited() {
        QWidget ours;
        bool awaited = false;
        int ticksWhileAwaited = 0;
        int queuedWhileAwaited = 0;
        QTimer repeating(&ours);
        connect(&repeating, &QTimer::timeout, &ours, [&] { ticksWhileAwaited += awaited ? 1 : 0; });
        const InsideTheWait meanwhile([&] {
            awaited = true;
            repeating.start(10);
            QMetaObject::invokeMethod(
                &ours, [&] { queuedWhileAwaited += awaited ? 1 : 0; }, Qt::QueuedConnection);
        });
        site_.addFault(SiteTest::fault(QStringLiteral("delay=500")));
        HttpClient client;
        const QByteArray body = SiteTest::fetchWhileBusy(
            client, site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 3.jpg"));
        awaited = false;

        QCOMPARE(body, site_.pageImage(1, 3));
        QCOMPARE(queuedWhileAwaited, 1);
        QVERIFY(ticksWhileAwaited > 0);
    }

    // A held button that repeats its click stops when its click starts a
    // download, and lets go without one more click: one click per press, and
    // no click while the download is awaited.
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
        int overlapping = 0;
        bool downloading = false;
        connect(button, &QPushButton::clicked, this, [&] {
            overlapping += downloading ? 1 : 0;
            ++clicks;
            downloadOnClick(
                client,
                site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago %1.jpg").arg(clicks),
                downloading);
        });
        constexpr int kPresses = 2;
        for (int press = 0; press < kPresses; ++press) {
            QTest::mousePress(button, Qt::LeftButton);
            // The click comes from the repeat, while the button is held.
            QTRY_COMPARE(clicks, press + 1);
            QVERIFY(Downloads::settle());
            // Held on after the download for as long as the button takes
            // to repeat five times.
            ButtonRepeatWitness witness(button->autoRepeatDelay(), button->autoRepeatInterval());
            witness.start();
            QTRY_VERIFY(witness.repeats() >= 5);
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        QCOMPARE(overlapping, 0);
        QCOMPARE(clicks, kPresses);
        QCOMPARE(site_.requestLog().size(), kPresses);
    }

    // Esc gives up the request a handler awaits: a failed transfer. Other
    // keys pressed meanwhile are dropped.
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
        QCOMPARE(failureOf(client,
                           site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 4.jpg"), true),
                 Reason::GivenUp);
        // Long before the site would have answered.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The client goes on with the next request.
        site_.clearFaults();
        QCOMPARE(SiteTest::fetch(client,
                                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 4.jpg")),
                 site_.pageImage(1, 4));
    }

    // Giving up ends every request of the client under way, each as a failed
    // transfer; the awaiting coroutines go on from the event loop, not from
    // inside giveUp. The client serves the next request.
    void giveUpEndsEveryRequestUnderWay() {
        // Addresses the site answers with its error document, not a page: the
        // site would render a page when the delay is over, with the
        // application gone by then.
        site_.addFault(SiteTest::fault(QStringLiteral("delay=30000")));
        HttpClient client;
        QCoro::Task<QByteArray> first =
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Ilcustodedelfaro 1.jpg"));
        QCoro::Task<QByteArray> second =
            client.OpenURL(site_.baseUrl() + QStringLiteral("scr/primi/Ilcustodedelfaro 2.jpg"));
        QTRY_COMPARE(site_.requests().size(), 2);
        client.giveUp();
        QVERIFY(!first.isReady());
        QVERIFY(!second.isReady());
        QVERIFY_THROWS_EXCEPTION(TransferError, SiteTest::awaitTask(std::move(first)));
        QVERIFY_THROWS_EXCEPTION(TransferError, SiteTest::awaitTask(std::move(second)));
        site_.clearFaults();
        QCOMPARE(SiteTest::fetch(client,
                                 site_.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 3.jpg")),
                 site_.pageImage(1, 3));
    }

    // A site that sends without end, or too slowly, fails the request, with
    // memory bounded; a slow site that keeps to the least rate still delivers
    // the whole page. (How soon after the timeout it fails, and how much
    // memory it takes meanwhile, are figures of `make bench`.)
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
        SiteTest::setTimeoutSeconds(kTimeoutMs / 1000.0);
        PublisherSite site;
        QVERIFY(site.start());
        site.addFault(SiteTest::fault(fault));
        HttpClient client;
        const QString address = site.baseUrl() + QStringLiteral("scr/primi/Lacasasullago 5.jpg");
        std::optional<Reason> failed;
        QByteArray body;
        {
            const RunawayGuard guard(site, kMemoryLimit, std::chrono::seconds(60));
            try {
                body = SiteTest::fetch(client, address);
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
        }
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
        // The proxy, a site of its own, has no such page: its 404 is the answer.
        const QUrl far(kUnresolvableBase + page);
        QCOMPARE(failureOf(client, far.toString()), Reason::NotOnSite);
        QCOMPARE(proxy.requestLog(), QStringList{QStringLiteral("GET ") + far.toEncoded()});

        proxy.clearRequests();
        QCOMPARE(SiteTest::fetch(client, site_.baseUrl() + page), site_.pageImage(1, 6));
        QCOMPARE(proxy.requestLog(), QStringList());
        QCOMPARE(site_.requestLog(),
                 QStringList{QStringLiteral("GET /scr/primi/Lacasasullago%206.jpg")});
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
