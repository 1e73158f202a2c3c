#include "NginxSite.h"

#include "E2eHarness.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/prctl.h>
#include <csignal>

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr int kAttempts = 5;

QByteArray configuration(const QString& folder, const QString& root, int port) {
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
}
)");
    text.replace(QLatin1Char('@'), folder);
    return text.arg(port).arg(root).toUtf8();
}

// A port nobody listens on just now.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool answers(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(1000);
}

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
bool NginxSite::start(const QString& root, QString* error) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (startOnce(root, error)) {
            return true;
        }
    }
    return false;
}

bool NginxSite::startOnce(const QString& root, QString* error) {
    port_ = freePort();
    const QString conf = dir_.filePath(QStringLiteral("nginx.conf"));
    QFile file(conf);
    if (port_ == 0 || !file.open(QIODevice::WriteOnly) ||
        file.write(configuration(dir_.path(), root, port_)) < 0) {
        *error = QStringLiteral("cannot write %1").arg(conf);
        return false;
    }
    file.close();
    process_.start(QString::fromLatin1(kNginx),
                   {QStringLiteral("-p"), dir_.path(), QStringLiteral("-c"), conf,
                    QStringLiteral("-e"), dir_.filePath(QStringLiteral("error.log"))});
    const bool up =
        process_.waitForStarted(kStepMs) &&
        waitFor([&] { return answers(port_) || process_.state() == QProcess::NotRunning; }) &&
        process_.state() == QProcess::Running;
    if (!up) {
        *error = QStringLiteral("nginx did not start: %1 %2")
                     .arg(QString::fromUtf8(process_.readAll()),
                          QString::fromUtf8(readWhole(dir_.filePath(QStringLiteral("error.log")))));
        stop();
    }
    return up;
}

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

QStringList NginxSite::logLines() const {
    return QString::fromUtf8(readWhole(dir_.filePath(QStringLiteral("access.log"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList NginxSite::requests() const {
    QStringList requests;
    for (const QString& line : logLines()) {
        requests << line.section(QLatin1Char(' '), 1);
    }
    return requests;
}

QList<int> NginxSite::statuses() const {
    QList<int> statuses;
    for (const QString& line : logLines()) {
        statuses << line.section(QLatin1Char(' '), 0, 0).toInt();
    }
    return statuses;
}

void NginxSite::clearRequests() {
    // nginx keeps the log open and appends: cutting it to nothing starts afresh.
    QFile::resize(dir_.filePath(QStringLiteral("access.log")), 0);
}
