#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// What the file system says of a file without its bytes being read: which
// file it is (its device and its number there), its size, and when its bytes
// and its entry last changed. A file changed after a stamp was taken has
// another stamp, unless it changed within the file system's time step of the
// stamp's times (see PageFile, which allows for that).
struct FileStamp {
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // since the epoch
    qint64 changedNs = 0;   // since the epoch; the entry's change: no program sets it

    friend bool operator==(const FileStamp&, const FileStamp&) = default;

    // The stamp of the regular file at `path` (a symbolic link followed);
    // nothing when there is none or the system cannot tell all of the above.
    static std::optional<FileStamp> of(const QString& path);
};
