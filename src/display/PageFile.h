#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A page file as the program knows it: its canonical path (a symbolic link in
// the page folder's path names the same file) and its bytes. Two files are the
// same page only when both are equal, whatever their time stamps say.
struct PageFile {
    // The largest file read: the largest body a download takes.
    static constexpr qint64 kMaxBytes = qint64{64} * 1024 * 1024;
    // How many of the files read last are remembered (see read()).
    static constexpr int kRemembered = 4;

    QString path;
    QByteArray bytes;

    // Nothing when there is no regular file at `path` or it is larger than
    // kMaxBytes. A file that still holds the bytes it held when it was one of
    // the last kRemembered files read shares those bytes: it is compared a
    // piece at a time and nothing is allocated, as every page turn and band
    // move reads the page shown and its neighbours again. Safe on any thread.
    static std::optional<PageFile> read(const QString& path);

    friend bool operator==(const PageFile& a, const PageFile& b) {
        return a.path == b.path && (a.bytes.isSharedWith(b.bytes) || a.bytes == b.bytes);
    }
};
