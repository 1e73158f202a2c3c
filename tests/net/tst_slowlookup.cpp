#include "net/HttpClient.h"
#include "support/BusyDownloads.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Longer than any of these tests may take; the resolver is told to wait for
// its server 30 s per try, twice (see with-own-resolver).
constexpr qint64 kAtOnceMs = 10000;

// The name server on 127.0.0.1:53: it takes every query and keeps silent,
// until told to answer; then it says "no such name" to every query it kept
// and to every later one.
class SilentNameServer {
public:
    SilentNameServer() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound_ = socket_ >= 0 &&
                 ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (bound_) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~SilentNameServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(socket_);
    }

    bool isBound() const { return bound_; }
    int queries() const { return queries_; }
    void startAnswering() { answering_ = true; }

private:
    struct Query {
        QByteArray bytes;
        sockaddr_in from{};
    };

    void serve() {
        std::vector<Query> kept;
        while (!stop_) {
            pollfd watch{socket_, POLLIN, 0};
            if (::poll(&watch, 1, 20) == 1) {
                Query query;
                query.bytes.resize(512);
                socklen_t length = sizeof query.from;
                const ssize_t size = ::recvfrom(socket_, query.bytes.data(), query.bytes.size(), 0,
                                                reinterpret_cast<sockaddr*>(&query.from), &length);
                if (size >= 12) {
                    query.bytes.resize(size);
                    kept.push_back(query);
                    ++queries_;
                }
            }
            if (answering_) {
                for (const Query& query : kept) {
                    answerNoSuchName(query);
                }
                kept.clear();
            }
        }
    }

    void answerNoSuchName(Query query) {
        query.bytes[2] = static_cast<char>(query.bytes[2] | 0x80);           // a response
        query.bytes[3] = static_cast<char>((query.bytes[3] & 0xF0) | 0x03);  // NXDOMAIN
        ::sendto(socket_, query.bytes.constData(), query.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&query.from), sizeof query.from);
    }

    int socket_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> answering_ = false;
    std::atomic<int> queries_ = 0;
    std::thread thread_;
};

int threadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

enum class Ending { Esc, Timeout, Unload };

using Reason = TransferFailure::Reason;

}  // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(TransferFailure::Reason)

// A name lookup that takes long: giving up with Esc, the timeout and a window
// unloaded end the download at once all the same, without waiting for the
// resolver. Runs with a name server of its own on loopback, in namespaces of
// its own (see with-own-resolver).
class TestSlowLookup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(server_.isBound(), "run under with-own-resolver: 127.0.0.1:53 is not free");
        threadsBefore_ = threadCount();
    }

    void init() { SiteTest::setTimeoutSeconds(Installation::kDefaultTimeoutSeconds); }

    void cleanupTestCase() {
        // The lookups given up end now, and their threads with them.
        server_.startAnswering();
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore_, 20000);
    }

    void endsTheWaitAtOnce_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Reason>("reason");
        QTest::newRow("Esc") << Ending::Esc << Reason::GivenUp;
        QTest::newRow("the timeout") << Ending::Timeout << Reason::TooSlow;
        QTest::newRow("the window unloaded") << Ending::Unload << Reason::GivenUp;
    }
    void endsTheWaitAtOnce() {
        QFETCH(Ending, ending);
        QFETCH(Reason, reason);
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (ending == Ending::Timeout) {
            SiteTest::setTimeoutSeconds(SiteTest::kShortTimeoutSeconds);
        }
        auto* client = new HttpClient(&window);
        const QPointer<HttpClient> alive(client);
        const int queriesBefore = server_.queries();
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<QByteArray> download = SiteTest::whileBusy(
            *client,
            client->OpenURL(QStringLiteral("http://pagine.velmora.example/scr/primi/x %1.jpg")
                                .arg(QTest::currentDataTag())));
        // The download is awaited meanwhile, busy: the resolver's first query
        // says the lookup is under way.
        const bool lookupStarted =
            QTest::qWaitFor([&] { return server_.queries() > queriesBefore; }, 5000);
        if (ending == Ending::Esc) {
            QTest::keyClick(&window, Qt::Key_Escape);
        } else if (ending == Ending::Unload) {
            delete client;
        }
        std::optional<Reason> failed;
        try {
            SiteTest::awaitTask(std::move(download));
        } catch (const TransferError& error) {
            failed = error.reason();
        }
        QCOMPARE(failed, reason);
        QVERIFY(lookupStarted);
        QVERIFY2(clock.elapsed() < kAtOnceMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(alive.isNull(), ending == Ending::Unload);
        delete alive.data();
    }

    // A name the name server says does not exist is an unknown name. Last:
    // from here on the server answers every query.
    void anUnknownName() {
        server_.startAnswering();
        HttpClient client;
        try {
            SiteTest::fetch(client,
                            QStringLiteral("http://nessuno.velmora.example/scr/primi/x 1.jpg"));
            QFAIL("a name that does not exist was reached");
        } catch (const TransferError& error) {
            QCOMPARE(error.reason(), Reason::UnknownName);
        }
    }

private:
    SilentNameServer server_;
    int threadsBefore_ = 0;
};

PAGINORA_TEST_MAIN(TestSlowLookup)
#include "tst_slowlookup.moc"
