#include "windows/Link.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

bool Link(const QString& url) {
    // Qt warns on stderr when it finds no browser to launch; the caller wants
    // the request handed over and nothing else, so the warning is dropped.
    const QtMessageHandler previous = qInstallMessageHandler(dropMessage);
    const bool accepted = QDesktopServices::openUrl(QUrl(url));
    qInstallMessageHandler(previous);
    return accepted;
}
