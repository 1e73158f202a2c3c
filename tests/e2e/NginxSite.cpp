/*
 * Runs a real nginx as a child process, out of one folder that holds its generated configuration,
 * pid file and logs. Starting picks free ports, writes the configuration and polls until every
 * port accepts a connection, with a fresh set of ports on each retry. What the tests learn about
 * traffic comes from re-reading two log files on each call and splitting their lines by field
 * position. The log formats in the configuration and the parsers at the end must therefore change
 * together.
 */
#include "NginxSite.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/prctl.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <thread>

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kAttempts = 5;
// How long nginx may take to start or stop: long beside what it takes.
constexpr int kStepMs = 30000;

// The condition is tested before the deadline, so one that already holds returns without sleeping,
// and one that comes true during the last sleep still counts.
bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kStepMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QByteArray configuration(const QString& folder, const QString& root, int port,
                         const QStringList& servers, const QList<int>& ports) {
    // With the daemon and the master process off, the process that QProcess starts is the one that
    // serves, so its state and the signals sent to it are nginx's own.
    QString text = QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid @/nginx.pid;
error_log @/error.log info;
events { worker_connections 64; }
http {
    types { text/html html; image/jpeg jpg; }
    default_type application/octet-stream;
    log_format requests '$status $request_method $request_uri';
    access_log @/access.log requests;
    log_format seen '$server_port $connection $server_protocol $ssl_session_reused $status $request_uri';
    access_log @/seen.log seen;
    client_body_temp_path @/client_body;
    proxy_temp_path @/proxy;
    fastcgi_temp_path @/fastcgi;
    uwsgi_temp_path @/uwsgi;
    scgi_temp_path @/scgi;
    server {
        listen 127.0.0.1:%1;
        root "%2";
        index index.html;
    }
)");
    // The folder goes in before the root does, so an @ in the root path is left alone.
    text.replace(QLatin1Char('@'), folder);
    text = text.arg(port).arg(root);
    for (QString server : servers) {
        for (int n = 0; n < ports.size(); ++n) {
            server.replace(QStringLiteral("@PORT%1@").arg(n), QString::number(ports[n]));
        }
        server.replace(QStringLiteral("@ROOT@"), root).replace(QStringLiteral("@DIR@"), folder);
        text += QStringLiteral("    server {\n%1\n    }\n").arg(server);
    }
    // The template leaves the http block open for the added servers; this brace closes it.
    return (text + QStringLiteral("}\n")).toUtf8();
}

// A port nobody listens on just now.
int freePort() {
    // Port 0 lets the system choose. The probe closes on return, which frees the port but does not
    // reserve it; 0 means that listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(1000);
}

// A file that cannot be opened reads as empty, so a log not yet written gives no lines.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

NginxSite::NginxSite() {
    // nginx dies with the test, should the test be killed.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

NginxSite::~NginxSite() {
    stop();
}

// Another process may take the free port before nginx does: then try another.
bool NginxSite::start(const QString& root, QString* error, const QStringList& servers) {
    // After a failure on every attempt, `error` holds the message of the last one.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (startOnce(root, error, servers)) {
            return true;
        }
    }
    return false;
}

bool NginxSite::startOnce(const QString& root, QString* error, const QStringList& servers) {
    port_ = freePort();
    // A retry must not add to the ports of the attempt before, or the indices would no longer
    // match the server blocks.
    ports_.clear();
    for (qsizetype n = 0; n < servers.size(); ++n) {
        ports_ << freePort();
    }
    const QString conf = dir_.filePath(QStringLiteral("nginx.conf"));
    QFile file(conf);
    if (port_ == 0 || ports_.contains(0) || !file.open(QIODevice::WriteOnly) ||
        file.write(configuration(dir_.path(), root, port_, servers, ports_)) < 0) {
        *error = QStringLiteral("cannot write %1").arg(conf);
        return false;
    }
    // Closing flushes the buffered text to disk before nginx reads it.
    file.close();
    // The -e option names the error log before the configuration is read, so complaints about the
    // configuration itself land there too.
    process_.start(QString::fromLatin1(kNginx),
                   {QStringLiteral("-p"), dir_.path(), QStringLiteral("-c"), conf,
                    QStringLiteral("-e"), dir_.filePath(QStringLiteral("error.log"))});
    // Waiting also ends when nginx exits, which spares the full timeout when a port is taken. The
    // state is checked once more because the answer may have come from another process holding the
    // port.
    const bool up =
        process_.waitForStarted(kStepMs) && waitFor([&] {
            return (answers(port_) && std::all_of(ports_.begin(), ports_.end(), answers)) ||
                   process_.state() == QProcess::NotRunning;
        }) &&
        process_.state() == QProcess::Running;
    if (!up) {
        *error = QStringLiteral("nginx did not start: %1 %2")
                     .arg(QString::fromUtf8(process_.readAll()),
                          QString::fromUtf8(readWhole(dir_.filePath(QStringLiteral("error.log")))));
        // An nginx that runs but never answered is ended here, so that the next attempt can start
        // `process_` again.
        stop();
    }
    return up;
}

// Does nothing when nginx is not running, so the destructor may follow an explicit stop. SIGTERM
// comes first, and SIGKILL only if that brings no end in time.
void NginxSite::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(kStepMs)) {
            process_.kill();
            process_.waitForFinished(kStepMs);
        }
    }
}

QString NginxSite::base() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

// Counts from 0 in the order of the `servers` given to start; an index out of range gives 0.
int NginxSite::port(int server) const {
    return ports_.value(server);
}

QString NginxSite::folder() const {
    return dir_.path();
}

QStringList NginxSite::logLines(const QString& name) const {
    return QString::fromUtf8(readWhole(dir_.filePath(name)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList NginxSite::requests() const {
    QStringList requests;
    for (const QString& line : logLines(QStringLiteral("access.log"))) {
        // Drops the status: "200 GET /a.jpg" becomes "GET /a.jpg".
        requests << line.section(QLatin1Char(' '), 1);
    }
    return requests;
}

QList<int> NginxSite::statuses() const {
    QList<int> statuses;
    for (const QString& line : logLines(QStringLiteral("access.log"))) {
        // Takes the first field, so entry n here belongs to entry n of requests() as long as
        // nothing is logged between the two calls.
        statuses << line.section(QLatin1Char(' '), 0, 0).toInt();
    }
    return statuses;
}

void NginxSite::clearRequests() {
    // nginx keeps the log open and appends: cutting it to nothing starts afresh.
    QFile::resize(dir_.filePath(QStringLiteral("access.log")), 0);
    // Cut along with the access log, so that seen() and requests() start from the same moment.
    QFile::resize(dir_.filePath(QStringLiteral("seen.log")), 0);
}

QList<NginxSite::Seen> NginxSite::seen() const {
    QList<Seen> seen;
    for (const QString& line : logLines(QStringLiteral("seen.log"))) {
        const QStringList fields = line.split(QLatin1Char(' '));
        // The order follows the `seen` log format: port, connection number, protocol, session
        // reuse, status, target. nginx writes "r" for a resumed TLS session and "." otherwise.
        // Fields missing from a short line become 0, false or an empty string.
        seen << Seen{fields.value(0).toInt(), fields.value(1).toLongLong(),
                     fields.value(2),         fields.value(3) == QLatin1String("r"),
                     fields.value(4).toInt(), fields.value(5)};
    }
    return seen;
}
