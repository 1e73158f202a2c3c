#pragma once

#include <QString>

// A hold on a folder that lasts while it is kept and ends with the process
// that keeps it: a folder held by a running process is told from one that a
// killed process left.
class FolderHold {
public:
    // Tries to hold the folder at `path` itself, never what a symbolic link
    // there points to.
    explicit FolderHold(const QString& path);
    // Lets the folder go.
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    // False when another process holds it or it cannot be opened.
    bool isHeld() const;

    // A real folder (not a symbolic link) that belongs to the user running the
    // program. False wherever that cannot be told.
    static bool isOwnFolder(const QString& path);

private:
    int handle_ = -1;
};
