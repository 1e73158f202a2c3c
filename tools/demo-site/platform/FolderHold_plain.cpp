#include "platform/FolderHold.h"

// Without locks that end with their process, no folder is ever taken for a
// killed process's leftover: every hold is granted (with no descriptor behind
// it) and no folder is told to be the user's own, so nothing is removed as a
// leftover.

FolderHold::FolderHold(const QString&) : handle_(0) {}

FolderHold::~FolderHold() = default;

bool FolderHold::isHeld() const {
    return handle_ >= 0;
}

bool FolderHold::isOwnFolder(const QString&) {
    return false;
}
