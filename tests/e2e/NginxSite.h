#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The system's nginx serving a folder of static files on a free port of
// 127.0.0.1: run in the foreground as the current user, as one process, with a
// configuration, logs and working folders of its own in a temporary folder.
// Its access log holds one line per request, "STATUS METHOD TARGET", the
// target as it came over the wire.
class NginxSite {
public:
    NginxSite();
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    bool start(const QString& root, QString* error);
    void stop();
    QString base() const;

    // Every request so far, "METHOD TARGET" as the demo site logs them
    // ("GET /scr/primi/NebbiaaTrieste%200.jpg"), and the status of each.
    QStringList requests() const;
    QList<int> statuses() const;
    void clearRequests();

private:
    bool startOnce(const QString& root, QString* error);
    QStringList logLines() const;

    QProcess process_;
    QTemporaryDir dir_;
    int port_ = 0;
};
