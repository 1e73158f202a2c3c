#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

class QFile;

// The page folder's files as this program reads and writes them: only regular
// files, opened without waiting and without following a symbolic link at the
// file's own name (the folders on the way may be links). A FIFO, a device, a
// folder or a link where a file should be is no file of ours.
namespace RegularFile {

// Opens the regular file at `path` into `file` for reading (by its handle:
// `file` has no name then). False, with `file` closed, for anything else or
// when it cannot be opened; never waits for a writer or a device.
bool openForReading(QFile& file, const QString& path,
                    QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The first `limit` bytes of the regular file at `path` (all of it when
// shorter), opened as above; nothing when it cannot be opened or read.
std::optional<QByteArray> readStart(const QString& path, qint64 limit);

// Claims the open `file`, found at `path`, while it stays open: an advisory
// lock held by this open of the file, seen by every process on the machine
// whatever its process ids (a sandbox, a container). False when another holds
// it, or when `path` no longer names this file (removed or replaced since it
// was opened).
bool claim(const QFile& file, const QString& path);

}  // namespace RegularFile
