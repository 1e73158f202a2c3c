#include "net/HttpClient.h"

#include "app/Installation.h"
#include "net/CurlMulti.h"
#include "net/DownloadWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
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
    Transfer(const QString& address, const HttpClient::BodySink& take, int timeoutMs)
        : easy_(curl_easy_init()), take_(take), timeoutMs_(timeoutMs) {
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

    // Returns when the transfer has ended, or has gone with its client (a
    // window unloaded meanwhile deletes its client, and the client its
    // transfers).
    void run(CurlMulti* multi) {
        QEventLoop loop;
        const QPointer<CurlMulti> running(multi);
        multi->start(easy_.get(), [this, &loop](CURLcode result) {
            result_ = result;
            loop.quit();
        });
        // Under the multi handle, so that it belongs to the download while it waits.
        const QPointer<QTimer> rateCheck = new QTimer(multi);
        QObject::connect(rateCheck, &QTimer::timeout, multi, [this, multi, &loop] {
            if (!checkRate()) {
                multi->cancel(easy_.get());
                loop.quit();
            }
        });
        rateCheck->start(std::clamp(timeoutMs_ / kRateChecksPerTimeout, 1, kMaxRateCheckMs));
        const DownloadWait gate(multi, [this, running, &loop] {
            fail(QStringLiteral("the download was given up"));
            if (running) {
                running->cancel(easy_.get());
            }
            loop.quit();
        });
        // Esc may have given up already, as the wait began.
        if (!result_ && !failure_) {
            loop.exec();
        }
        delete rateCheck.data();
        if (!running) {
            fail(QStringLiteral("the request ended with its client"));
        } else if (!result_) {
            // The wait ended with no answer (the application quitting): the
            // transfer must not outlive this frame.
            fail(QStringLiteral("the wait ended before the request"));
            running->cancel(easy_.get());
        }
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
    const HttpClient::BodySink& take_;
    const int timeoutMs_;
    char error_[CURL_ERROR_SIZE] = {};
    QElapsedTimer clock_;
    std::deque<Sample> samples_;
    qint64 received_ = 0;
    int sendings_ = 0;
    std::optional<CURLcode> result_;
    std::optional<QString> failure_;
};

}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), multi_(new CurlMulti(this)) {}

QByteArray HttpClient::OpenURL(const QString& address) {
    QByteArray body;
    OpenURL(address, [&body](QByteArrayView piece) {
        body.append(piece);
        return true;
    });
    return body;
}

qint64 HttpClient::OpenURL(const QString& address, const BodySink& take) {
    Transfer transfer(address, take, Installation::requestTimeoutMs());
    transfer.run(multi_);
    // From here on this client may be gone.
    if (const std::optional<QString> failure = transfer.failure()) {
        throw TransferError(failure->toStdString());
    }
    return transfer.received();
}
