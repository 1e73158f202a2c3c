#pragma once

#include "display/PageBox.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTest>

// What the reader's picture box shows, named by the page file it was read
// from: the file's name and the bytes it held then. Nothing for an empty box.
struct BoxPicture {
    QString fileName;
    QByteArray bytes;

    // What `box` shows now.
    static BoxPicture of(const PageBox* box) {
        const auto& picture = box->picture();
        return picture ? BoxPicture{QFileInfo(picture->file.path).fileName(), picture->file.bytes}
                       : BoxPicture{};
    }
    // What a box shows of the page file `fileName` holding `bytes`: nothing
    // when they are no picture.
    static BoxPicture ofFile(const QString& fileName, const QByteArray& bytes) {
        return QImage::fromData(bytes).isNull() ? BoxPicture{} : BoxPicture{fileName, bytes};
    }

    friend bool operator==(const BoxPicture&, const BoxPicture&) = default;
};

inline char* toString(const BoxPicture& picture) {
    if (picture.fileName.isEmpty()) {
        return qstrdup("an empty box");
    }
    const QByteArray sum = QCryptographicHash::hash(picture.bytes, QCryptographicHash::Sha1);
    return QTest::toString(QStringLiteral("\"%1\", %2 bytes, SHA-1 %3…")
                               .arg(picture.fileName)
                               .arg(picture.bytes.size())
                               .arg(QString::fromLatin1(sum.toHex().left(12))));
}
