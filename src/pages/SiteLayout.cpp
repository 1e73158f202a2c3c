#include "pages/SiteLayout.h"

namespace SiteLayout {

QString pageFileName(const QString& fileStem, const QString& pageText) {
    return fileStem + pageText + QStringLiteral(".jpg");
}

QString openingPagePath(const QString& fileStem, const QString& pageText) {
    return QStringLiteral("scr/primi/") + pageFileName(fileStem, pageText);
}

QString bookPagePath(const QString& remoteFolder, const QString& bookCode,
                     const QString& pageText) {
    return QStringLiteral("scr/") + remoteFolder + QLatin1Char('/') + bookCode + pageText +
           QStringLiteral(".jpg");
}

}  // namespace SiteLayout
