#pragma once

#include "net/TransferError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class CurlMulti;

// A window's `Inet1`: GET requests made with libcurl on the thread's own event
// loop, which a handler awaits (co_await); the event loop is never nested for
// them. A window owns one as a child; the requests of every client of a
// thread share one kept-alive connection per site.
class HttpClient : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr);

    // Fetches `address` as composed (a blank in it goes out as "%20") and gives
    // the whole body of the final answer when it is a page: a status of 2xx
    // but 206 (after redirects) and a body that begins as a JPEG picture, or
    // an empty one. A body encoded although nothing asked for it (gzip,
    // deflate) is decoded. No headers of our own; redirects followed (see
    // setRequestOptions for them, the schemes, HTTPS and the proxy).
    //
    // Throws TransferError, with its reason, when the answer is no page (its
    // status, or a body that is no picture: nothing of it is kept, so an error
    // document costs no memory), when no complete answer arrives, when the body grows
    // past kMaxBodyBytes (the transfer stops there: memory stays bounded
    // whatever the site sends), when less than kMinBytesPerSecond arrive over
    // any stretch as long as the installation's timeout (silence included),
    // when the user gives up (giveUp), or when this client goes away with its
    // window meanwhile. Giving up, the timeout and the client's end stop the
    // request at once, also during a name lookup.
    //
    // The awaiting coroutine goes on from the event loop once the request has
    // ended; this client may be gone by then.
    QCoro::Task<QByteArray> OpenURL(QString address);
    // The same, handing the body to `take` piece by piece as it arrives rather
    // than holding it; gives its length. When `take` returns false the
    // transfer stops there and fails.
    using BodySink = std::function<bool(QByteArrayView piece)>;
    QCoro::Task<qint64> OpenURL(QString address, BodySink take);

    // Ends every request under way as failed: the user gave up (Esc).
    void giveUp();
    // giveUp as an action that outlives this client, and then does nothing:
    // what Esc does while a handler awaits this client's download.
    std::function<void()> giveUpAction();

    static constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMinBytesPerSecond = 1024;

signals:
    void gaveUp();

private:
    CurlMulti* multi_;
};
