#pragma once

#include "SiteContents.h"
#include "SiteFault.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// One request as it reached the site. `target` is the request target exactly as
// it came over the wire, still percent-encoded ("/scr/primi/Nomelibro%200.jpg").
struct SiteRequest {
    QString method;
    QString target;
    int clientPort = 0;      // the client's end of the connection
    QString acceptEncoding;  // the Accept-Encoding header; null when none came

    // "METHOD TARGET", the form of the log file's lines.
    QString logLine() const { return method + QLatin1Char(' ') + target; }
};

// The demo publisher site: an HTTP server on a background thread that serves
// the page images of a catalogue's books (the built-in one unless given; see
// SiteContents), a home page, the shop page and, for every other address,
// status 404 with one fixed error document. Faults can be switched on
// while it runs. Pages are rendered on the server's worker threads and the most
// recently served ones are kept, so a repeated request costs no rendering.
class PublisherSite {
public:
    explicit PublisherSite(const QList<BookEntry>& books = SiteContents::builtInBooks());
    ~PublisherSite();
    PublisherSite(const PublisherSite&) = delete;
    PublisherSite& operator=(const PublisherSite&) = delete;

    // Listens on host:port (port 0: any free port) and serves in the background.
    // Returns false when the address cannot be bound. Call once.
    bool start(const QString& host = QStringLiteral("127.0.0.1"), int port = 0);
    // Stops serving and waits for the server's threads; also ends every delay.
    void stop();

    int port() const;
    // "http://HOST:PORT/", the value for the program's site base.
    QString baseUrl() const;

    void addFault(const SiteFault& fault);
    void clearFaults();

    // Every request since the start (or the last clearRequests), in arrival
    // order; only the last kMaxLoggedRequests, each target cut to
    // kMaxLoggedTargetLength characters, so that the log's memory stays
    // bounded whatever clients send.
    QList<SiteRequest> requests() const;
    QStringList requestLog() const;
    void clearRequests();
    // Also appends each request's log line to this file, flushed at once.
    void setLogFile(const QString& path);

    // The bytes the site serves for a page of a book with pages (rows 1 to 29
    // of the built-in catalogue), from its cache of recent pages.
    QByteArray pageImage(int row, int page);

    static constexpr int kMaxLoggedRequests = 2000;
    static constexpr int kMaxLoggedTargetLength = 2048;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
