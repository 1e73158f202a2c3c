#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A small file of the user's own (a bookmark, the settings) written whole or
// not at all: the new text goes to a file of ours beside it, claimed while it
// is written, flushed, and renamed over the name. Whatever was at the name (a
// file, a symbolic link, a FIFO) is replaced, never written through.
namespace WholeFile {

enum class Failure {
    DiskFull,        // no room left for the new text
    FolderReadOnly,  // the folder takes no new file
    FolderMissing,   // the folder is gone
    FileReadOnly,    // the file there is read-only: the user keeps it so
    FolderInPlace,   // a folder has the file's name
    WriteFailed,     // any other error of the system
};

// The outcome of a write: true when the text has the name.
class Written {
public:
    Written() = default;
    // Implicit, so that a failure is returned as it is.
    Written(Failure failure) : failure_(failure) {}
    explicit operator bool() const { return !failure_; }
    std::optional<Failure> failure() const { return failure_; }

private:
    std::optional<Failure> failure_;
};

// Replaces the file at `path` with `bytes`; on failure the file stays as it
// was and no new file is left behind.
Written replace(const QString& path, const QByteArray& bytes);

// The cause, in Italian, lower case, for the end of a sentence.
QString causeText(Failure failure);

}  // namespace WholeFile
