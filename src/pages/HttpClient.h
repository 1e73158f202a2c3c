#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <stdexcept>

class QNetworkAccessManager;

// A request that got no complete answer: no connection, the connection lost
// before the whole body arrived, or no data within the installation's timeout.
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A window's `Inet1`: plain synchronous GET requests. A window owns one as a
// child; its requests share one kept-alive connection per site.
class HttpClient : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr);

    // Fetches `address` as composed (a blank in it goes out as "%20") and returns
    // the whole body, whatever the status: an error page comes back like any
    // other body. No proxy, no headers of our own, redirects not followed.
    // Throws TransferError when no complete answer arrives.
    //
    // Returns only when the request has ended. Meanwhile the windows keep
    // repainting under a busy cursor, and every mouse press, mouse move, wheel
    // turn and key press is dropped, so no handler runs inside the caller's by
    // the user's hand.
    QByteArray OpenURL(const QString& address);

private:
    QNetworkAccessManager* manager_;
};
