/*
 * Joins page file names and site paths from parts taken as they are; only folderInAddress encodes,
 * so its result is for addresses, not for names on the disk.
 */
#include "pages/SiteLayout.h"

#include <QStringList>
#include <QUrl>

namespace SiteLayout {

QString pageFileName(const QString& fileStem, const QString& pageText) {
    return fileStem + pageText + QStringLiteral(".jpg");
}

QString openingPagesFolder() {
    return QStringLiteral("scr/primi");
}

QString bookPagesFolder(const QString& remoteFolder) {
    return QStringLiteral("scr/") + remoteFolder;
}

QString openingPagePath(const QString& fileStem, const QString& pageText) {
    return openingPagesFolder() + QLatin1Char('/') + pageFileName(fileStem, pageText);
}

QString bookPagePath(const QString& remoteFolder, const QString& bookCode,
                     const QString& pageText) {
    return bookPagesFolder(remoteFolder) + QLatin1Char('/') + bookCode + pageText +
           QStringLiteral(".jpg");
}

QString folderInAddress(const QString& remoteFolder) {
    QStringList names = remoteFolder.split(QLatin1Char('/'));
    for (QString& name : names) {
        // Split at the slashes first, so they stay separators. "Libri #1/50%" becomes "Libri
        // %231/50%25"; a folder already encoded would be encoded twice.
        name = QString::fromLatin1(QUrl::toPercentEncoding(name, " !$&'()*+,;=:@"));
    }
    return names.join(QLatin1Char('/'));
}

}  // namespace SiteLayout
