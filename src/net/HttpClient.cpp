#include "net/HttpClient.h"

#include "app/Installation.h"
#include "net/CurlMulti.h"
#include "net/RequestOptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The rate is looked at this many times per timeout, but at least every second.
constexpr int kRateChecksPerTimeout = 10;
constexpr int kMaxRateCheckMs = 1000;

using Reason = TransferFailure::Reason;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What is read and dropped of an answer that is no page before its
// connection is given up: an error document, a login page.
constexpr qint64 kMaxDiscardedBytes = 64 * 1024;

// How every JPEG file begins: start of image, then the next marker's FF.
constexpr QByteArrayView kPictureStart("\xFF\xD8\xFF");

// One request on its way: hands the body on as it comes and ends
// the request early, as a failed transfer, when the body grows too large,
// when the site sends too little for too long, or when the user gives up.
class Transfer {
public:
    Transfer(const QString& address, HttpClient::BodySink take, int timeoutMs)
        : easy_(curl_easy_init()),
          // The request says nothing of encodings, as it always has; a body
          // the site encodes all the same (gzip, deflate) is decoded.
          headers_(curl_slist_append(nullptr, "Accept-Encoding:")),
          address_(address),
          take_(std::move(take)),
          timeoutMs_(timeoutMs) {
        setRequestOptions(easy_.get(), QUrl(address), timeoutMs);
        curl_easy_setopt(easy_.get(), CURLOPT_PREREQFUNCTION, &Transfer::beforeSending);
        curl_easy_setopt(easy_.get(), CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(easy_.get(), CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, headers_.get());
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

    // Why the transfer brought no answer to use, if it did not.
    std::optional<TransferFailure> failure() const {
        return TransferFailure::of(easy_.get(), result_.value_or(CURLE_OK), failure_, address_,
                                   error_);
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
                fail(Reason::GivenUp);
                end();
            }
        });
        rateCheck_.start(std::clamp(timeoutMs_ / kRateChecksPerTimeout, 1, kMaxRateCheckMs));
        // Before the client's multi handle goes, and the transfer with it.
        QObject::connect(client, &QObject::destroyed, &rateCheck_, [this] {
            if (!ended_) {
                fail(Reason::GivenUp);
            }
        });
        multi->start(easy_.get(), [this](CURLcode result) {
            result_ = result;
            // A body of a byte or two cannot have begun as a picture.
            if (result == CURLE_OK && !head_.isEmpty()) {
                fail(Reason::NotAPage);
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

    // A request is sent once, and once more for each redirect it follows.
    // libcurl sends it again on a fresh connection when a kept-alive one
    // closes before any byte of the answer; that second sending fails the
    // transfer instead.
    static int beforeSending(void* self, char*, char*, int, int) {
        auto* transfer = static_cast<Transfer*>(self);
        long hop = 0;
        curl_easy_getinfo(transfer->easy_.get(), CURLINFO_REDIRECT_COUNT, &hop);
        if (transfer->sentAtHop_ == hop) {
            return CURL_PREREQFUNC_ABORT;
        }
        transfer->sentAtHop_ = hop;
        return CURL_PREREQFUNC_OK;
    }

    static size_t write(char* data, size_t, size_t size, void* self) {
        return static_cast<Transfer*>(self)->take(data, static_cast<qint64>(size)) ? size : 0;
    }

    // Only a page is handed on: nothing of an answer whose status is no
    // page's, or whose body does not begin as a picture, is; the transfer
    // fails with that reason once the answer is dropped (see discard).
    bool take(const char* data, qint64 size) {
        if (failure_) {
            return discard(size);
        }
        if (received_ == 0 && head_.isEmpty()) {
            if (const std::optional<Reason> refused = TransferFailure::refusedStatus(easy_.get())) {
                fail(*refused);
                return discard(size);
            }
        }
        if (received_ + head_.size() + size > HttpClient::kMaxBodyBytes) {
            fail(Reason::TooMuch);
            return false;
        }
        const QByteArrayView piece(data, size);
        if (received_ > 0) {
            return handOn(piece);
        }
        if (head_.isEmpty() && piece.size() >= kPictureStart.size()) {
            if (!piece.startsWith(kPictureStart)) {
                fail(Reason::NotAPage);
                return discard(size);
            }
            return handOn(piece);
        }
        // The first bytes wait until there are enough to tell a picture.
        head_.append(data, static_cast<qsizetype>(size));
        if (head_.size() < kPictureStart.size()) {
            return true;
        }
        if (!head_.startsWith(kPictureStart)) {
            fail(Reason::NotAPage);
            return discard(std::exchange(head_, QByteArray()).size());
        }
        const QByteArray head = std::exchange(head_, QByteArray());
        return handOn(head);
    }

    // The rest of a small answer that is no page is read and dropped, so that
    // its connection serves the next request; a larger one ends the transfer.
    bool discard(qint64 size) {
        discarded_ += size;
        return discarded_ <= kMaxDiscardedBytes;
    }

    bool handOn(QByteArrayView piece) {
        if (!take_(piece)) {
            fail(Reason::NotKept);
            return false;
        }
        received_ += piece.size();
        return true;
    }

    void fail(Reason why) {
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
            fail(Reason::TooSlow);
            return false;
        }
        return true;
    }

    struct Sample {
        qint64 atMs;
        qint64 bytes;
    };

    std::unique_ptr<CURL, EasyDeleter> easy_;
    const std::unique_ptr<curl_slist, HeaderListDeleter> headers_;
    const QString address_;
    const HttpClient::BodySink take_;
    const int timeoutMs_;
    char error_[CURL_ERROR_SIZE] = {};
    QElapsedTimer clock_;
    std::deque<Sample> samples_;
    qint64 received_ = 0;
    // The body's first bytes, while too few to tell a picture.
    QByteArray head_;
    qint64 discarded_ = 0;
    std::optional<long> sentAtHop_;
    std::optional<CURLcode> result_;
    std::optional<Reason> failure_;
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
    if (std::optional<TransferFailure> failure = transfer.failure()) {
        throw TransferError(std::move(*failure));
    }
    co_return transfer.received();
}

void HttpClient::giveUp() {
    emit gaveUp();
}

std::function<void()> HttpClient::giveUpAction() {
    return [client = QPointer<HttpClient>(this)] {
        if (client) {
            client->giveUp();
        }
    };
}
