#include "pages/HttpClient.h"

#include "app/Installation.h"

#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <array>
#include <memory>

namespace {

// Input that could start a handler. Releases pass, so that a press made before
// the wait still ends (a drag, a held button) without starting anything itself.
constexpr std::array kDroppedInput = {
    QEvent::MouseButtonPress,
    QEvent::MouseButtonDblClick,
    QEvent::MouseMove,
    QEvent::Wheel,
    QEvent::KeyPress,
    QEvent::ShortcutOverride,
    QEvent::Shortcut,
    QEvent::ContextMenu,
    QEvent::TouchBegin,
    QEvent::TouchUpdate,
    QEvent::TabletPress,
    QEvent::TabletMove,
    QEvent::NonClientAreaMouseButtonPress,
    QEvent::NonClientAreaMouseButtonDblClick,
};

// For the time it lives: a busy cursor, and user input dropped application-wide.
class UserInputDropper : public QObject {
public:
    UserInputDropper() {
        QCoreApplication::instance()->installEventFilter(this);
        if (isGui()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    }
    ~UserInputDropper() override {
        if (isGui()) {
            QGuiApplication::restoreOverrideCursor();
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (std::find(kDroppedInput.begin(), kDroppedInput.end(), event->type()) ==
            kDroppedInput.end()) {
            return false;
        }
        // An accepted override tells the shortcut map that no shortcut is meant.
        event->accept();
        return true;
    }

private:
    static bool isGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }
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

// Returns when the reply has finished, or has gone with its client (a window
// unloaded meanwhile deletes its client, and the client its replies).
void waitUntilFinished(QNetworkReply* reply) {
    if (reply->isFinished()) {
        return;
    }
    const UserInputDropper dropper;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {
    manager_->setProxy(QNetworkProxy::NoProxy);
}

QByteArray HttpClient::OpenURL(const QString& address) {
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(Installation::requestTimeoutMs());
    const QPointer<QNetworkReply> pending = manager_->get(request);
    waitUntilFinished(pending);
    // From here on this client may be gone; only the reply is used.
    if (!pending) {
        throw TransferError("the request ended with its client");
    }
    const std::unique_ptr<QNetworkReply> reply(pending.data());
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && !isStatusError(error)) {
        throw TransferError(reply->errorString().toStdString());
    }
    // When the connection closes early, Qt at times ends the reply as if it
    // were whole; a body shorter than the length announced was cut short. (Qt
    // drops that length when it decompresses a body.)
    QByteArray body = reply->readAll();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && body.size() < announced.toLongLong()) {
        throw TransferError("the connection closed before the whole body arrived");
    }
    return body;
}
