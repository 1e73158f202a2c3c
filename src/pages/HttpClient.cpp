#include "pages/HttpClient.h"

#include "app/Installation.h"
#include "pages/DownloadWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace {

// What Qt may hold of a body that has not been read yet.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
// The rate is looked at this many times per timeout, but at least every second.
constexpr int kRateChecksPerTimeout = 10;
constexpr int kMaxRateCheckMs = 1000;

// The system's proxy settings (on Linux the http_proxy and no_proxy
// environment), except for loopback addresses, which are always reached
// directly.
class SystemProxyButLoopback : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            QHostAddress(host).isLoopback()) {
            return {QNetworkProxy::NoProxy};
        }
        return systemProxyForQuery(query);
    }
};

// The errors Qt raises for a complete answer with an error status: that answer
// is a body like any other.
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

// One request on its way: takes the body as it comes and ends the request
// early, as a failed transfer, when the body grows too large, when the site
// sends too little for too long, or when the user gives up.
class Transfer {
public:
    Transfer(QNetworkReply* reply, int timeoutMs) : reply_(reply), timeoutMs_(timeoutMs) {
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { checkLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
        // Under the reply, so that it belongs to the download while it waits.
        auto* rateCheck = new QTimer(reply);
        QObject::connect(rateCheck, &QTimer::timeout, reply, [this] { checkRate(); });
        rateCheck->start(std::clamp(timeoutMs / kRateChecksPerTimeout, 1, kMaxRateCheckMs));
        clock_.start();
        samples_.push_back({0, 0});
    }

    // Returns when the reply has finished, or has gone with its client (a
    // window unloaded meanwhile deletes its client, and the client its
    // replies).
    void wait(QObject* download) {
        QEventLoop loop;
        QObject::connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply_, &QObject::destroyed, &loop, &QEventLoop::quit);
        const DownloadWait gate(download,
                                [this] { fail(QStringLiteral("the download was given up")); });
        if (reply_ && !reply_->isFinished()) {
            loop.exec();
        }
    }

    const std::optional<QString>& failure() const { return failure_; }

    // The whole body, once the reply has finished.
    QByteArray body() {
        take();
        return body_;
    }

private:
    void fail(const QString& why) {
        if (failure_) {
            return;
        }
        failure_ = why;
        if (reply_ && !reply_->isFinished()) {
            reply_->abort();
        }
    }

    void checkLength() {
        const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > HttpClient::kMaxBodyBytes) {
            fail(QStringLiteral("the site announced a body too large for a page"));
        }
    }

    void take() {
        if (failure_) {
            return;
        }
        body_ += reply_->readAll();
        if (body_.size() > HttpClient::kMaxBodyBytes) {
            body_.clear();
            body_.squeeze();
            fail(QStringLiteral("the site sent a body too large for a page"));
        }
    }

    // Fails when less than the least rate arrived over the last stretch as long
    // as the timeout (silence included).
    void checkRate() {
        const qint64 now = clock_.elapsed();
        const qint64 received = body_.size() + reply_->bytesAvailable();
        samples_.push_back({now, received});
        while (samples_.size() > 1 && samples_[1].atMs <= now - timeoutMs_) {
            samples_.pop_front();
        }
        const Sample& start = samples_.front();
        const qint64 span = now - start.atMs;
        if (span >= timeoutMs_ &&
            (received - start.bytes) * 1000 < HttpClient::kMinBytesPerSecond * span) {
            fail(QStringLiteral("the site sent less than %1 bytes a second")
                     .arg(HttpClient::kMinBytesPerSecond));
        }
    }

    struct Sample {
        qint64 atMs;
        qint64 bytes;
    };

    QPointer<QNetworkReply> reply_;
    const int timeoutMs_;
    QElapsedTimer clock_;
    std::deque<Sample> samples_;
    QByteArray body_;
    std::optional<QString> failure_;
};

}  // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {
    manager_->setProxyFactory(new SystemProxyButLoopback);
}

QByteArray HttpClient::OpenURL(const QString& address) {
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const int timeoutMs = Installation::requestTimeoutMs();
    request.setTransferTimeout(timeoutMs);
    const QPointer<QNetworkReply> pending = manager_->get(request);
    pending->setReadBufferSize(kReadBufferBytes);
    Transfer transfer(pending, timeoutMs);
    transfer.wait(manager_);
    // From here on this client may be gone; only the reply is used.
    if (!pending) {
        throw TransferError("the request ended with its client");
    }
    const std::unique_ptr<QNetworkReply> reply(pending.data());
    if (transfer.failure()) {
        throw TransferError(transfer.failure()->toStdString());
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        throw TransferError(reply->errorString().toStdString());
    }
    QByteArray body = transfer.body();
    if (transfer.failure()) {
        throw TransferError(transfer.failure()->toStdString());
    }
    // When the connection closes early, Qt at times ends the reply as if it
    // were whole; a body shorter than the length announced was cut short. (Qt
    // drops that length when it decompresses a body.)
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && body.size() < announced.toLongLong()) {
        throw TransferError("the connection closed before the whole body arrived");
    }
    return body;
}
