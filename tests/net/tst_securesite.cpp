#include "NginxSite.h"
#include "net/HttpClient.h"
#include "support/RefusedAddress.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

namespace {

using Reason = TransferFailure::Reason;

// The servers beside nginx's plain one, by their place in the list.
enum Server {
    Secure,
    RedirectsToSecure,
    Expired,
    OtherName,
    Stranger,
    OneRequestAConnection,
    Proxy,
};

constexpr int kPages = 21;
// The longest chain of redirects that is followed.
constexpr int kHops = static_cast<int>(TransferFailure::kMaxRedirects);

// Sessions are resumed as on a site set up as the example's.
QString secureServer(Server server, const QString& certificate, const QString& more = {},
                     const QString& listen = QStringLiteral("ssl http2")) {
    return QStringLiteral(
               "listen 127.0.0.1:@PORT%1@ %4;\n"
               "ssl_certificate @DIR@/%2.pem;\n"
               "ssl_certificate_key @DIR@/%2.key;\n"
               "ssl_protocols TLSv1.2 TLSv1.3;\n"
               "ssl_session_cache shared:velmora:1m;\n"
               "root @ROOT@;\n%3")
        .arg(server)
        .arg(certificate, more, listen);
}

// The site's own addresses: a folder moved with its old addresses
// redirected, a chain of hops, a loop, redirects to other schemes, a server
// error.
QString siteLocations() {
    QString locations = QStringLiteral(
        "location /old/ { rewrite ^/old/(.*)$ /new/$1 permanent; }\n"
        "location = /loop { return 302 /loop; }\n"
        "location = /to-file { return 302 file:///etc/passwd; }\n"
        "location = /to-ftp { return 301 ftp://127.0.0.1/new/page%200.jpg; }\n"
        "location /busy/ { return 503; }\n");
    for (int hop = 1; hop <= kHops + 1; ++hop) {
        locations +=
            QStringLiteral("location = /hop/%1 { return 301 /hop/%2; }\n").arg(hop).arg(hop - 1);
    }
    return locations;
}

QStringList servers() {
    return {
        secureServer(Secure, QStringLiteral("site"), siteLocations()),
        QStringLiteral("listen 127.0.0.1:@PORT1@;\n"
                       "return 301 https://127.0.0.1:@PORT0@$request_uri;"),
        secureServer(Expired, QStringLiteral("expired")),
        secureServer(OtherName, QStringLiteral("othername")),
        secureServer(Stranger, QStringLiteral("stranger")),
        // libcurl 7.88 resumes no session on an HTTP/2 connection (nor does
        // the curl command): this one speaks HTTP/1.1 only.
        secureServer(OneRequestAConnection, QStringLiteral("site"),
                     QStringLiteral("keepalive_requests 1;"), QStringLiteral("ssl")),
        // A proxy that wants credentials for every request.
        QStringLiteral("listen 127.0.0.1:@PORT6@;\nreturn 407;"),
    };
}

// A body the client takes for a picture: it begins as a JPEG does.
QByteArray pageBody(int n) {
    return QByteArray("\xFF\xD8\xFF\xE0") +
           QByteArray("page ").append(QByteArray::number(n)).repeated(1000 + n);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

// The request's failure, if it fails, and what reached the body's taker.
struct Outcome {
    std::optional<TransferFailure> failure;
    QByteArray handedOn;
};

Outcome fetch(HttpClient& client, const QString& address) {
    Outcome outcome;
    try {
        SiteTest::fetch(client, address, [&outcome](QByteArrayView piece) {
            outcome.handedOn.append(piece);
            return true;
        });
    } catch (const TransferError& error) {
        outcome.failure = error.failure();
    }
    return outcome;
}

// Sets an environment variable for as long as it lives.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name_(name),
          before_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~Environment() {
        if (before_) {
            qputenv(name_, *before_);
        } else {
            qunsetenv(name_);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> before_;
};

}  // namespace

Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(Reason)

// The HTTP client against a site as sites are served today: HTTPS with
// certificates from a test authority, HTTP/2, redirects, and what goes wrong
// with them.
class TestSecureSite : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Only what a test names is trusted beside the system's store.
        qunsetenv("CURL_CA_BUNDLE");
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(root_.isValid());
        for (int n = 0; n < kPages; ++n) {
            QVERIFY(
                writeFile(root_.filePath(QStringLiteral("new/page %1.jpg").arg(n)), pageBody(n)));
        }
        QVERIFY(writeFile(root_.filePath(QStringLiteral("hop/0")), pageBody(0)));
        QProcess maker;
        maker.setProcessChannelMode(QProcess::MergedChannels);
        maker.start(QStringLiteral(MAKE_TEST_CERTIFICATES), {nginx_.folder()});
        QVERIFY(maker.waitForFinished(120000));
        QVERIFY2(maker.exitCode() == 0, maker.readAll().constData());
        QString error;
        QVERIFY2(nginx_.start(root_.path(), &error, servers()), qPrintable(error));
        authority_ = QDir(nginx_.folder()).filePath(QStringLiteral("authority.pem")).toUtf8();
    }

    void init() { nginx_.clearRequests(); }

    // A page over HTTPS, its authority trusted the way the curl command
    // trusts one: by either variable, on top of the system's store.
    void trustsTheAuthorityTheEnvironmentNames_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("CURL_CA_BUNDLE") << QByteArray("CURL_CA_BUNDLE");
        QTest::newRow("SSL_CERT_FILE") << QByteArray("SSL_CERT_FILE");
    }
    void trustsTheAuthorityTheEnvironmentNames() {
        QFETCH(QByteArray, variable);
        const Environment trust(variable.constData(), authority_);
        HttpClient client;
        QCOMPARE(SiteTest::fetch(client, secure(QStringLiteral("new/page%203.jpg"))), pageBody(3));
    }

    // Without it the same site is from an unknown authority.
    void distrustsAnUnknownAuthority() {
        HttpClient client;
        const Outcome outcome = fetch(client, secure(QStringLiteral("new/page%203.jpg")));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->reason, Reason::CertificateUnknownAuthority);
        QCOMPARE(outcome.handedOn, QByteArray());
        QCOMPARE(nginx_.seen().size(), 0);
    }

    // Redirects are followed to the final body: a moved folder, http:// to
    // https://, and the longest chain allowed.
    void followsRedirects_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a moved folder")
            << secure(QStringLiteral("old/page%205.jpg")) << pageBody(5);
        QTest::newRow("http to https")
            << redirectsToSecure(QStringLiteral("new/page%206.jpg")) << pageBody(6);
        QTest::newRow("http to https to a moved folder")
            << redirectsToSecure(QStringLiteral("old/page%207.jpg")) << pageBody(7);
        QTest::newRow("ten hops") << secure(QStringLiteral("hop/%1").arg(kHops)) << pageBody(0);
    }
    void followsRedirects() {
        QFETCH(QString, address);
        QFETCH(QByteArray, body);
        const Environment trust("CURL_CA_BUNDLE", authority_);
        HttpClient client;
        QCOMPARE(SiteTest::fetch(client, address), body);
        QTRY_VERIFY(!nginx_.seen().isEmpty() && nginx_.seen().last().status == 200);
    }

    // A table of bad sites: each a failed request with its own reason, and
    // nothing of any answer handed on.
    void badSitesFailWithTheirReason_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<long>("status");
        const QString page = QStringLiteral("new/page%201.jpg");
        QTest::newRow("certificate expired")
            << at(Expired, page) << Reason::CertificateExpired << 0L;
        QTest::newRow("certificate for another name")
            << at(OtherName, page) << Reason::CertificateForOtherName << 0L;
        QTest::newRow("certificate from an unknown authority")
            << at(Stranger, page) << Reason::CertificateUnknownAuthority << 0L;
        QTest::newRow("a redirect loop")
            << secure(QStringLiteral("loop")) << Reason::TooManyRedirects << 0L;
        QTest::newRow("an eleventh hop")
            << secure(QStringLiteral("hop/%1").arg(kHops + 1)) << Reason::TooManyRedirects << 0L;
        QTest::newRow("a redirect to file:///etc/passwd")
            << secure(QStringLiteral("to-file")) << Reason::UnusableAddress << 0L;
        QTest::newRow("a redirect to ftp://")
            << secure(QStringLiteral("to-ftp")) << Reason::UnusableAddress << 0L;
        QTest::newRow("a file:// address")
            << QStringLiteral("file:///etc/passwd") << Reason::UnusableAddress << 0L;
        QTest::newRow("a file:// folder")
            << QStringLiteral("file:///etc/") << Reason::UnusableAddress << 0L;
        QTest::newRow("an ftp:// address")
            << QStringLiteral("ftp://127.0.0.1/") << Reason::UnusableAddress << 0L;
        QTest::newRow("a server error")
            << secure(QStringLiteral("busy/page%201.jpg")) << Reason::SiteInTrouble << 503L;
    }
    void badSitesFailWithTheirReason() {
        QFETCH(QString, address);
        QFETCH(Reason, reason);
        QFETCH(long, status);
        const Environment trust("CURL_CA_BUNDLE", authority_);
        HttpClient client;
        const Outcome outcome = fetch(client, address);
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->reason == reason, qPrintable(outcome.failure->describe()));
        QCOMPARE(outcome.failure->status, status);
        QCOMPARE(outcome.failure->address, address);
        QCOMPARE(outcome.handedOn, QByteArray());
    }

    // The proxy the environment names: one that wants credentials, asked
    // for a plain page or for a tunnel to a secure one, and one that is down.
    void aProxyThatWantsCredentialsOrRefuses_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("proxyDown");
        QTest::addColumn<Reason>("reason");
        const QString plain = QStringLiteral("http://velmora-proxytest.invalid/new/page%201.jpg");
        const QString secure = QStringLiteral("https://velmora-proxytest.invalid/new/page%201.jpg");
        QTest::newRow("http_proxy, 407")
            << QByteArray("http_proxy") << plain << false << Reason::ProxyWantsCredentials;
        QTest::newRow("https_proxy, CONNECT refused")
            << QByteArray("https_proxy") << secure << false << Reason::ProxyRefused;
        QTest::newRow("http_proxy down")
            << QByteArray("http_proxy") << plain << true << Reason::ProxyRefused;
        QTest::newRow("all_proxy down, for https")
            << QByteArray("all_proxy") << secure << true << Reason::ProxyRefused;
    }
    void aProxyThatWantsCredentialsOrRefuses() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, address);
        QFETCH(bool, proxyDown);
        QFETCH(Reason, reason);
        const RefusedAddress down;
        QVERIFY(down.isValid());
        const Environment proxy(variable.constData(),
                                proxyDown ? down.base().toUtf8()
                                          : QByteArray("http://127.0.0.1:") +
                                                QByteArray::number(nginx_.port(Proxy)) + '/');
        HttpClient client;
        const Outcome outcome = fetch(client, address);
        QVERIFY(outcome.failure);
        QVERIFY2(outcome.failure->reason == reason, qPrintable(outcome.failure->describe()));
        QCOMPARE(outcome.handedOn, QByteArray());
        if (!proxyDown) {
            QTRY_COMPARE(nginx_.seen().size(), 1);
            QCOMPARE(nginx_.seen().first().port, nginx_.port(Proxy));
        }
    }

    // With no proxy, a site that is down is one no connection reaches.
    void aSiteDownIsNoConnection() {
        const RefusedAddress down;
        QVERIFY(down.isValid());
        HttpClient client;
        const Outcome outcome = fetch(client, down.base() + QStringLiteral("new/page%201.jpg"));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->reason, Reason::NoConnection);
    }

    // A run of pages goes over one HTTP/2 connection.
    void aBatchGoesOverOneHttp2Connection() {
        const Environment trust("CURL_CA_BUNDLE", authority_);
        HttpClient client;
        for (int n = 0; n < kPages; ++n) {
            QCOMPARE(SiteTest::fetch(client, secure(QStringLiteral("new/page%20%1.jpg").arg(n))),
                     pageBody(n));
        }
        // nginx logs a request once it has answered it.
        QTRY_COMPARE(nginx_.seen().size(), kPages);
        const QList<NginxSite::Seen> seen = nginx_.seen();
        QSet<qint64> connections;
        for (const NginxSite::Seen& request : seen) {
            QCOMPARE(request.protocol, QStringLiteral("HTTP/2.0"));
            connections << request.connection;
        }
        QCOMPARE(connections.size(), 1);
    }

    // A site that closes its connection after each request: the next
    // connection resumes the TLS session of the first.
    void aNewConnectionResumesTheSession() {
        const Environment trust("CURL_CA_BUNDLE", authority_);
        HttpClient client;
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(SiteTest::fetch(client, at(OneRequestAConnection,
                                                QStringLiteral("new/page%20%1.jpg").arg(n))),
                     pageBody(n));
        }
        QTRY_COMPARE(nginx_.seen().size(), 3);
        const QList<NginxSite::Seen> seen = nginx_.seen();
        QVERIFY(!seen[0].sessionReused);
        QVERIFY(seen[1].sessionReused);
        QVERIFY(seen[2].sessionReused);
        QVERIFY(seen[0].connection != seen[1].connection);
    }

    void cleanupTestCase() { nginx_.stop(); }

private:
    QString at(Server server, const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(nginx_.port(server)).arg(path);
    }
    QString secure(const QString& path) const { return at(Secure, path); }
    QString redirectsToSecure(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2")
            .arg(nginx_.port(RedirectsToSecure))
            .arg(path);
    }

    QTemporaryDir root_;
    NginxSite nginx_;
    QByteArray authority_;
};

PAGINORA_TEST_MAIN(TestSecureSite)
#include "tst_securesite.moc"
