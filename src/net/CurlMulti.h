#pragma once

#include <curl/curl.h>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

// A libcurl multi handle run by the Qt event loop of the thread it lives in:
// its sockets are watched with socket notifiers and its timeouts with a
// timer, all children of this object, so transfers go on while that thread
// waits in an event loop. Finished connections stay open for the next
// transfer to the same site (over HTTP/2 where the site offers it), whichever
// multi handle of the thread makes it: every one of a thread shares one cache
// of connections, TLS sessions and name lookups, so the reader's first page
// goes over the connection the library's batch left open, and a new
// connection to a site already seen resumes its session.
class CurlMulti : public QObject {
public:
    explicit CurlMulti(QObject* parent = nullptr);
    // Transfers still running are removed and told so with
    // CURLE_ABORTED_BY_CALLBACK.
    ~CurlMulti() override;
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // Starts `easy` and sends its request if it can at once; `finished` is
    // called with its result once it has ended and has been removed from this
    // handle, before start() returns when it fails at once.
    void start(CURL* easy, std::function<void(CURLcode)> finished);
    // Stops `easy` without calling its `finished`.
    void cancel(CURL* easy);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    QSocketNotifier* notifier(curl_socket_t socket, bool write);
    void act(curl_socket_t socket, int events);
    void reportFinished();

    void detach(CURL* easy);

    CURLM* multi_;
    std::shared_ptr<CURLSH> share_;
    QTimer* timer_;
    std::map<curl_socket_t, Watch> watches_;
    std::map<CURL*, std::function<void(CURLcode)>> running_;
};
