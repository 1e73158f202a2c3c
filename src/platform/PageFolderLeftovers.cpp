/*
 * Names temporary page files and clears abandoned ones out of a folder. The naming function and
 * the pattern that recognises its names are built from the same mark and suffix, so a change to
 * the shape of one must be made in the other. Clearing lists files by suffix, then checks name,
 * writer and age before it deletes.
 */
#include "platform/PageFolderLeftovers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace PageFolderLeftovers {
namespace {

constexpr QLatin1StringView kMark("~paginora-");
constexpr QLatin1StringView kSuffix(".part");
constexpr int kRandomLetters = 6;

// Exactly what temporaryName makes, case and all; the id is captured.
const QRegularExpression& temporaryName() {
    static const QRegularExpression name(
        QStringLiteral("^.+\\.%1([1-9][0-9]{0,9})-[A-Za-z0-9]{6,}%2$")
            .arg(QRegularExpression::escape(kMark), QRegularExpression::escape(kSuffix)));
    return name;
}

bool isLeftover(const QFileInfo& file, std::chrono::seconds longestSilence) {
    const QRegularExpressionMatch match = temporaryName().match(file.fileName());
    if (!match.hasMatch()) {
        return false;
    }
    // With a longestSilence of 3600 seconds, a file of a running writer goes once its last change
    // is 3601 seconds old, not at 3599. The captured id has at most ten digits, so toLongLong
    // cannot overflow.
    const QDateTime silentSince = QDateTime::currentDateTimeUtc().addSecs(-longestSilence.count());
    return !processMayRun(match.captured(1).toLongLong()) || file.lastModified() < silentSince;
}

}  // namespace

QString temporaryName(const QString& pagePath) {
    static constexpr QLatin1StringView kLetters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString random(kRandomLetters, Qt::Uninitialized);
    for (QChar& letter : random) {
        letter = kLetters[QRandomGenerator::global()->bounded(static_cast<int>(kLetters.size()))];
    }
    return pagePath + u'.' + kMark + QString::number(QCoreApplication::applicationPid()) + u'-' +
           random + kSuffix;
}

void remove(const QString& folder, std::chrono::seconds longestSilence) {
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QLatin1Char('*') + kSuffix},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QFileInfo& file : files) {
        if (isLeftover(file, longestSilence)) {
            // The result is ignored: a file that cannot be deleted stays for a later call.
            QFile::remove(file.filePath());
        }
    }
}

}  // namespace PageFolderLeftovers
