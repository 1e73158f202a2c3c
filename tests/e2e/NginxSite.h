#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The system's nginx serving a folder of static files on a free port of
// 127.0.0.1: run in the foreground as the current user, as one process, with a
// configuration, logs and working folders of its own in a temporary folder.
// Its access log holds one line per request, "STATUS METHOD TARGET", the
// target as it came over the wire.
//
// More servers can run beside the plain one, each on a free port of its own:
// each is the body of a server block, in which @PORTn@ stands for the port of
// the n-th of them, @ROOT@ for the folder served and @DIR@ for nginx's own
// folder (where certificates can be put).
class NginxSite {
public:
    NginxSite();
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    bool start(const QString& root, QString* error, const QStringList& servers = {});
    void stop();
    QString base() const;
    // The port of the n-th of the servers given to start().
    int port(int server) const;
    QString folder() const;

    // Every request so far, "METHOD TARGET" as the demo site logs them
    // ("GET /scr/primi/NebbiaaTrieste%200.jpg"), and the status of each.
    QStringList requests() const;
    QList<int> statuses() const;
    void clearRequests();

    // A request as the servers saw it, for every server.
    struct Seen {
        int port;
        qint64 connection;
        QString protocol;
        bool sessionReused;
        int status;
        QString target;
    };
    QList<Seen> seen() const;

private:
    bool startOnce(const QString& root, QString* error, const QStringList& servers);
    QStringList logLines(const QString& name) const;

    QProcess process_;
    QTemporaryDir dir_;
    int port_ = 0;
    QList<int> ports_;
};
