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
    // How coarse a file system's times may be: FAT keeps them in steps of two
    // seconds, the others in a clock tick or finer.
    static constexpr qint64 kTimeStepNs = 2'000'000'000;

    QString path;
    QByteArray bytes;

    // Nothing when there is no regular file at `path` or it is larger than
    // kMaxBytes. Every page turn and band move reads the page shown and its
    // neighbours again; a file that is one of the last kRemembered files read
    // costs less:
    // - when its stamp (FileStamp: which file, its size and times) is the one
    //   it had over that read, and those times lay more than kTimeStepNs before
    //   the read, it is not read again: any change since would have given it
    //   later times, whatever the file system's time step;
    // - otherwise, when it still holds the bytes it held then, it is compared a
    //   piece at a time and shares those bytes; nothing is allocated.
    // Safe on any thread.
    static std::optional<PageFile> read(const QString& path);

    friend bool operator==(const PageFile& a, const PageFile& b) {
        return a.path == b.path && (a.bytes.isSharedWith(b.bytes) || a.bytes == b.bytes);
    }
};
