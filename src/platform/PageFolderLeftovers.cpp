#include "platform/PageFolderLeftovers.h"

#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace PageFolderLeftovers {
namespace {

constexpr QLatin1StringView kMark("~paginora-");
constexpr QLatin1StringView kSuffix(".part");
constexpr int kRandomLetters = 6;

QString randomLetters() {
    static constexpr QLatin1StringView kLetters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString random(kRandomLetters, Qt::Uninitialized);
    for (QChar& letter : random) {
        letter = kLetters[QRandomGenerator::global()->bounded(static_cast<int>(kLetters.size()))];
    }
    return random;
}

// Exactly what temporaryName and replacementName make, case and all: a page's
// part file, a bookmark's or the settings' new text.
const QRegularExpression& temporaryNames() {
    static const QRegularExpression names(
        QStringLiteral("^.+\\.%1[1-9][0-9]{0,9}-[A-Za-z0-9]{6,}%2$|"
                       "^(Segnalibro [1-4]|paginora\\.ini)\\.[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(kMark), QRegularExpression::escape(kSuffix)));
    return names;
}

// Claimed here for the moment of its removal, so that no writer can claim it
// in between; one a writer holds stays.
void removeUnclaimed(const QString& path) {
    QFile file;
    if (RegularFile::openForReading(file, path) && RegularFile::claim(file, path)) {
        QFile::remove(path);
    }
}

}  // namespace

QString temporaryName(const QString& pagePath) {
    return pagePath + u'.' + kMark + QString::number(QCoreApplication::applicationPid()) + u'-' +
           randomLetters() + kSuffix;
}

QString replacementName(const QString& path) {
    return path + u'.' + randomLetters();
}

void remove(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        if (temporaryNames().match(name).hasMatch()) {
            removeUnclaimed(dir.filePath(name));
        }
    }
}

}  // namespace PageFolderLeftovers
