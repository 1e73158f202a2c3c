#include "net/CurlMulti.h"

#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace {

void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(initialised);
}

// What every multi handle of this thread shares while one is alive: the
// connections kept alive, the TLS sessions and the name lookups. Only this
// thread uses it: no locks.
std::shared_ptr<CURLSH> threadShare() {
    thread_local std::weak_ptr<CURLSH> current;
    if (std::shared_ptr<CURLSH> share = current.lock()) {
        return share;
    }
    std::shared_ptr<CURLSH> share(curl_share_init(),
                                  [](CURLSH* ended) { curl_share_cleanup(ended); });
    for (const curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
        curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
    }
    current = share;
    return share;
}

}  // namespace

CurlMulti::CurlMulti(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    initialiseCurlOnce();
    multi_ = curl_multi_init();
    share_ = threadShare();
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() {
    auto running = std::move(running_);
    for (auto& [easy, finished] : running) {
        detach(easy);
        finished(CURLE_ABORTED_BY_CALLBACK);
    }
    curl_multi_cleanup(multi_);
}

void CurlMulti::start(CURL* easy, std::function<void(CURLcode)> finished) {
    running_[easy] = std::move(finished);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
    curl_multi_add_handle(multi_, easy);
    // The request goes out now, not after all that the event loop has queued
    // before the timer libcurl has just asked for.
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::cancel(CURL* easy) {
    // A handle that has already ended, or was never started, is not in the map and is left alone.
    if (running_.erase(easy) > 0) {
        detach(easy);
    }
}

// The easy handle may outlive this object: it lets go of the share too.
void CurlMulti::detach(CURL* easy) {
    curl_multi_remove_handle(multi_, easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

// Runs inside a libcurl call, so it just sets the timer and never calls back into the multi
// handle. A negative timeout means no timer is wanted.
int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer* timer = static_cast<CurlMulti*>(self)->timer_;
    if (timeoutMs < 0) {
        timer->stop();
    } else {
        // A long can exceed what QTimer takes: 3000000000 ms is cut to 2147483647.
        timer->start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    }
    return 0;
}

// Notifiers stay, disabled, when libcurl stops watching a socket: the next
// transfer on a kept-alive connection watches it again, and a notifier is
// never deleted from inside its own signal.
void CurlMulti::watch(curl_socket_t socket, int what) {
    // CURL_POLL_REMOVE matches neither test, so both notifiers end up disabled.
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    Watch& watch = watches_[socket];
    if (reading && !watch.read) {
        watch.read = notifier(socket, false);
    }
    if (writing && !watch.write) {
        watch.write = notifier(socket, true);
    }
    if (watch.read) {
        watch.read->setEnabled(reading);
    }
    if (watch.write) {
        watch.write->setEnabled(writing);
    }
}

QSocketNotifier* CurlMulti::notifier(curl_socket_t socket, bool write) {
    auto* notifier = new QSocketNotifier(
        static_cast<qintptr>(socket), write ? QSocketNotifier::Write : QSocketNotifier::Read, this);
    const int events = write ? CURL_CSELECT_OUT : CURL_CSELECT_IN;
    connect(notifier, &QSocketNotifier::activated, this,
            [this, socket, events] { act(socket, events); });
    return notifier;
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int stillRunning = 0;
    // The running count goes unused; ended transfers are found through libcurl's message queue.
    curl_multi_socket_action(multi_, socket, events, &stillRunning);
    reportFinished();
}

void CurlMulti::reportFinished() {
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // Copied now, because the message is no longer valid once detach has removed the handle.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto transfer = running_.find(easy);
        if (transfer == running_.end()) {
            continue;
        }
        // The callback is moved out and its entry erased before the call, so it may start the same
        // handle again without disturbing this loop.
        const std::function<void(CURLcode)> finished = std::move(transfer->second);
        running_.erase(transfer);
        detach(easy);
        finished(result);
    }
}
