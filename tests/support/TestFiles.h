#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reading and writing the files the tests make and look at.
namespace TestFiles {

// What a file holds; nothing when it cannot be read.
inline QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as the whole file; false when it cannot.
inline bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace TestFiles
