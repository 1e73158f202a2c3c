#include "PublisherSite.h"
#include "SiteContents.h"
#include "support/SiteTestSupport.h"
#include "net/HttpClient.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Every variable by which curl can be told of a proxy or of its exceptions.
const QStringList kProxyVariables = {
    QStringLiteral("http_proxy"),  QStringLiteral("HTTP_PROXY"), QStringLiteral("https_proxy"),
    QStringLiteral("HTTPS_PROXY"), QStringLiteral("all_proxy"),  QStringLiteral("ALL_PROXY"),
    QStringLiteral("no_proxy"),    QStringLiteral("NO_PROXY"),
};

// Where a request went.
enum class Route { Proxy, Direct, Nowhere };

// "NAME=VALUE" pairs with PROXY standing for the recording proxy's
// "127.0.0.1:PORT".
using Settings = QStringList;

}  // namespace

Q_DECLARE_METATYPE(Route)

// Proxies as curl applies them from the environment: the reader's requests
// take the route the curl command takes with the same settings, against a
// recording proxy on this machine. The site is addressed by a name that
// libcurl resolves to 127.0.0.1 itself ("*.localhost"), so it is not a
// loopback address to look at, and nothing leaves the machine. A loopback
// address is never reached through a proxy.
class TestProxies : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        QVERIFY(proxy_.start());
        curl_ = QStandardPaths::findExecutable(QStringLiteral("curl"));
        QVERIFY2(!curl_.isEmpty(), "the curl command is needed as the reference");
    }

    void init() {
        SiteTest::freshCase(site_);
        proxy_.clearRequests();
        for (const QString& name : kProxyVariables) {
            qunsetenv(name.toLatin1().constData());
        }
    }

    void cleanupTestCase() {
        for (const QString& name : kProxyVariables) {
            qunsetenv(name.toLatin1().constData());
        }
    }

    void asCurlDoes_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<Route>("route");
        QTest::newRow("nothing set") << Settings{} << Route::Direct;
        QTest::newRow("http_proxy") << Settings{"http_proxy=http://PROXY/"} << Route::Proxy;
        QTest::newRow("http_proxy without a scheme")
            << Settings{"http_proxy=PROXY"} << Route::Proxy;
        QTest::newRow("HTTP_PROXY alone, which curl ignores")
            << Settings{"HTTP_PROXY=http://PROXY/"} << Route::Direct;
        QTest::newRow("https_proxy, for other addresses")
            << Settings{"https_proxy=http://PROXY/"} << Route::Direct;
        QTest::newRow("all_proxy") << Settings{"all_proxy=http://PROXY/"} << Route::Proxy;
        QTest::newRow("ALL_PROXY") << Settings{"ALL_PROXY=PROXY"} << Route::Proxy;
        QTest::newRow("no_proxy names the host")
            << Settings{"http_proxy=http://PROXY/", "no_proxy=velmora.localhost"} << Route::Direct;
        QTest::newRow("no_proxy names its domain")
            << Settings{"http_proxy=http://PROXY/", "no_proxy=example.org,.localhost"}
            << Route::Direct;
        QTest::newRow("NO_PROXY is *")
            << Settings{"http_proxy=PROXY", "NO_PROXY=*"} << Route::Direct;
        QTest::newRow("no_proxy names another host")
            << Settings{"http_proxy=http://PROXY/", "no_proxy=other.localhost"} << Route::Proxy;
        QTest::newRow("a proxy without a port: curl's own default port, not ours")
            << Settings{"http_proxy=http://127.0.0.1/"} << Route::Nowhere;
    }
    void asCurlDoes() {
        QFETCH(Settings, settings);
        QFETCH(Route, route);
        const QString address =
            QStringLiteral("http://velmora.localhost:%1/scr/primi/Lacasasullago 3.jpg")
                .arg(site_.port());
        setEnvironment(settings);
        QCOMPARE(readerRoute(address), route);
        QCOMPARE(curlRoute(address), route);
    }

    // Whatever the settings say, the machine itself is reached directly.
    void neverForLoopback_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("127.0.0.1") << "127.0.0.1";
        QTest::newRow("localhost") << "localhost";
        QTest::newRow("LocalHost") << "LocalHost";
    }
    void neverForLoopback() {
        QFETCH(QString, host);
        setEnvironment({"http_proxy=http://PROXY/", "all_proxy=http://PROXY/"});
        QCOMPARE(readerRoute(QStringLiteral("http://%1:%2/scr/primi/Lacasasullago 3.jpg")
                                 .arg(host)
                                 .arg(site_.port())),
                 Route::Direct);
    }

private:
    void setEnvironment(const Settings& settings) {
        const QString proxy = QStringLiteral("127.0.0.1:%1").arg(proxy_.port());
        for (const QString& setting : settings) {
            const qsizetype equals = setting.indexOf(QLatin1Char('='));
            QString value = setting.mid(equals + 1);
            value.replace(QStringLiteral("PROXY"), proxy);
            qputenv(setting.left(equals).toLatin1().constData(), value.toUtf8());
        }
    }

    // Which of the two servers got the one request made, and cleared for the next.
    Route routeTaken() {
        const bool viaProxy = !proxy_.requests().isEmpty();
        const bool direct = !site_.requests().isEmpty();
        proxy_.clearRequests();
        site_.clearRequests();
        if (viaProxy == direct) {
            return Route::Nowhere;
        }
        return viaProxy ? Route::Proxy : Route::Direct;
    }

    Route readerRoute(const QString& address) {
        HttpClient client;
        try {
            const QByteArray body = SiteTest::fetch(client, address);
            // The proxy answers with its error document, the site with the page.
            if (body != site_.pageImage(1, 3) && body != SiteContents::errorDocument()) {
                return Route::Nowhere;
            }
        } catch (const TransferError&) {
            // A proxy that cannot be reached: the servers' logs stay empty.
        }
        return routeTaken();
    }

    Route curlRoute(const QString& address) {
        QProcess curl;
        curl.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        curl.start(curl_, {QStringLiteral("--silent"), QStringLiteral("--output"),
                           QStringLiteral("/dev/null"), QStringLiteral("--max-time"),
                           QStringLiteral("20"), QString::fromUtf8(QUrl(address).toEncoded())});
        if (!curl.waitForFinished(30000)) {
            return Route::Nowhere;
        }
        return routeTaken();
    }

    PublisherSite site_;
    PublisherSite proxy_;
    QString curl_;
};

PAGINORA_TEST_MAIN(TestProxies)
#include "tst_proxies.moc"
