#include "net/HttpClient.h"

#include "app/Installation.h"
#include "net/CurlMulti.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace {

// The rate is looked at this many times per timeout, but at least every second.
constexpr int kRateChecksPerTimeout = 10;
constexpr int kMaxRateCheckMs = 1000;
// What libcurl reads from the socket at once: a page arrives in a few reads.
constexpr long kReceiveBufferBytes = 100 * 1024;

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// One request on its way: hands the body on as it comes and ends
// the request early, as a failed transfer, when the body grows too large,
// when the site sends too little for too long, or when the user gives up.
class Transfer {
public:
    Transfer(const QString& address, HttpClient::BodySink take, int timeoutMs)
        : easy_(curl_easy_init()), take_(std::move(take)), timeoutMs_(timeoutMs) {
        // libcurl keeps its own copies of the strings it is given.
        const QUrl url(address);
        curl_easy_setopt(easy_.get(), CURLOPT_URL, url.toEncoded().constData());
        // Other hosts go through the proxy that the environment names, as libcurl
        // itself reads it (http_proxy, no_proxy and the rest), exactly as curl
        // would; the machine itself is never reached through one.
        if (isLoopback(url)) {
            curl_easy_setopt(easy_.get(), CURLOPT_NOPROXY, "*");
        }
        // Giving up or unloading during a name lookup must not wait for
        // libcurl's resolver thread to come back.
        curl_easy_setopt(easy_.get(), CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy_.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_.get(), CURLOPT_PREREQFUNCTION, &Transfer::beforeSending);
        curl_easy_setopt(easy_.get(), CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy_.get(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        curl_easy_setopt(easy_.get(), CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(HttpClient::kMaxBodyBytes));
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, error_);
        clock_.start();
        samples_.push_back({0, 0});
    }

    // Awaited: starts the transfer on `multi` and resumes the awaiting
    // coroutine once it has ended, whatever the outcome: an answer, a failure,
    // the user giving up (`client` says so), or the client going away with
    // its window. The awaiting coroutine goes on from the event loop, never
    // from inside libcurl or the client's destruction.
    auto run(HttpClient* client, CurlMulti* multi) {
        struct Awaiter {
            Transfer& transfer;
            HttpClient* client;
            CurlMulti* multi;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) {
                transfer.start(client, multi, waiting);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, client, multi};
    }

    // Why the transfer brought no complete answer, if it did not.
    std::optional<QString> failure() const {
        if (failure_) {
            return failure_;
        }
        if (result_ && *result_ != CURLE_OK) {
            return QString::fromUtf8(*error_ ? error_ : curl_easy_strerror(*result_));
        }
        return std::nullopt;
    }

    qint64 received() const { return received_; }

private:
    void start(HttpClient* client, CurlMulti* multi, std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        multi_ = multi;
        // The rate check and the giving up end with this transfer.
        QObject::connect(&rateCheck_, &QTimer::timeout, &rateCheck_, [this] {
            if (!checkRate()) {
                end();
            }
        });
        QObject::connect(client, &HttpClient::gaveUp, &rateCheck_, [this] {
            if (!ended_) {
                fail(QStringLiteral("the download was given up"));
                end();
            }
        });
        rateCheck_.start(std::clamp(timeoutMs_ / kRateChecksPerTimeout, 1, kMaxRateCheckMs));
        multi->start(easy_.get(), [this](CURLcode result) {
            result_ = result;
            if (result == CURLE_ABORTED_BY_CALLBACK && !failure_) {
                fail(QStringLiteral("the request ended with its client"));
            }
            end();
        });
    }

    // Once: stops what still runs and lets the awaiting coroutine go on.
    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        rateCheck_.stop();
        if (multi_) {
            multi_->cancel(easy_.get());
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting = waiting_] { waiting.resume(); },
            Qt::QueuedConnection);
    }

    // A request is sent once. libcurl sends it again on a fresh connection
    // when a kept-alive one closes before any byte of the answer; that second
    // sending fails the transfer instead.
    static int beforeSending(void* self, char*, char*, int, int) {
        return static_cast<Transfer*>(self)->sendings_++ == 0 ? CURL_PREREQFUNC_OK
                                                              : CURL_PREREQFUNC_ABORT;
    }

    static size_t write(char* data, size_t, size_t size, void* self) {
        return static_cast<Transfer*>(self)->take(data, static_cast<qint64>(size)) ? size : 0;
    }

    bool take(const char* data, qint64 size) {
        if (received_ + size > HttpClient::kMaxBodyBytes) {
            fail(QStringLiteral("the site sent a body too large for a page"));
            return false;
        }
        if (!take_(QByteArrayView(data, size))) {
            fail(QStringLiteral("the body could not be kept"));
            return false;
        }
        received_ += size;
        return true;
    }

    void fail(const QString& why) {
        if (!failure_) {
            failure_ = why;
        }
    }

    // False, with the failure set, when less than the least rate arrived over
    // the last stretch as long as the timeout (silence included).
    bool checkRate() {
        const qint64 now = clock_.elapsed();
        samples_.push_back({now, received_});
        while (samples_.size() > 1 && samples_[1].atMs <= now - timeoutMs_) {
            samples_.pop_front();
        }
        const Sample& start = samples_.front();
        const qint64 span = now - start.atMs;
        if (span >= timeoutMs_ &&
            (received_ - start.bytes) * 1000 < HttpClient::kMinBytesPerSecond * span) {
            fail(QStringLiteral("the site sent less than %1 bytes a second")
                     .arg(HttpClient::kMinBytesPerSecond));
            return false;
        }
        return true;
    }

    struct Sample {
        qint64 atMs;
        qint64 bytes;
    };

    std::unique_ptr<CURL, EasyDeleter> easy_;
    const HttpClient::BodySink take_;
    const int timeoutMs_;
    char error_[CURL_ERROR_SIZE] = {};
    QElapsedTimer clock_;
    std::deque<Sample> samples_;
    qint64 received_ = 0;
    int sendings_ = 0;
    std::optional<CURLcode> result_;
    std::optional<QString> failure_;
    QTimer rateCheck_;
    QPointer<CurlMulti> multi_;
    std::coroutine_handle<> waiting_;
    bool ended_ = false;
};

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), multi_(new CurlMulti(this)) {}

QCoro::Task<QByteArray> HttpClient::OpenURL(QString address) {
    QByteArray body;
    co_await OpenURL(std::move(address), [&body](QByteArrayView piece) {
        body.append(piece);
        return true;
    });
    co_return body;
}

QCoro::Task<qint64> HttpClient::OpenURL(QString address, BodySink take) {
    Transfer transfer(address, std::move(take), Installation::requestTimeoutMs());
    co_await transfer.run(this, multi_);
    // From here on this client may be gone.
    if (const std::optional<QString> failure = transfer.failure()) {
        throw TransferError(failure->toStdString());
    }
    co_return transfer.received();
}

void HttpClient::giveUp() {
    emit gaveUp();
}
