#pragma once

#include "net/TransferError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>

class CurlMulti;

// A window's `Inet1`: plain synchronous GET requests, made with libcurl on the
// thread's own event loop. A window owns one as a child; its requests share
// one kept-alive connection per site.
class HttpClient : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr);

    // Fetches `address` as composed (a blank in it goes out as "%20") and returns
    // the whole body of the final answer, whatever its status: an error page
    // such as a 404 comes back like any other body. No headers of our own;
    // redirects followed (see setRequestOptions for them, the schemes, HTTPS
    // and the proxy).
    //
    // Throws TransferError, with its reason, when the answer is a server error
    // (5xx) or a proxy's 407, when no complete answer arrives, when the body grows
    // past kMaxBodyBytes (the transfer stops there: memory stays bounded
    // whatever the site sends), when less than kMinBytesPerSecond arrive over
    // any stretch as long as the installation's timeout (silence included), or
    // when the user presses Esc, or when the wait ends without an answer (the
    // application quitting). Esc, the timeout and unloading end the wait at
    // once, also during a name lookup.
    //
    // Returns only when the request has ended. Meanwhile nothing else of the
    // program runs but painting (see DownloadWait).
    QByteArray OpenURL(const QString& address);
    // The same, handing the body to `take` piece by piece as it arrives rather
    // than holding it; returns its length. When `take` returns false the
    // transfer stops there and fails.
    using BodySink = std::function<bool(QByteArrayView piece)>;
    qint64 OpenURL(const QString& address, const BodySink& take);

    static constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMinBytesPerSecond = 1024;

private:
    CurlMulti* multi_;
};
