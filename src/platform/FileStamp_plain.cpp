#include "platform/FileStamp.h"

// Without the system's own calls a file's number and the change time of its
// entry cannot be had: a stamp cannot tell, and files are compared by their
// bytes.
std::optional<FileStamp> FileStamp::of(const QString&) {
    return std::nullopt;
}
