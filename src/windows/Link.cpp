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
    // A user name and password (the site's, in paginora.ini) would be on the
    // browser's command line for every user of the machine to read.
    const bool accepted = QDesktopServices::openUrl(QUrl(url).adjusted(QUrl::RemoveUserInfo));
    qInstallMessageHandler(previous);
    return accepted;
}
