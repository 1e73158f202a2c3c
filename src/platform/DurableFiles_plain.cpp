#include "platform/DurableFiles.h"

#include <QFile>

// Portable code can hand its bytes to the system, not have the system write
// them out: what the system holds reaches the disk in its own time.

bool DurableFiles::flushFile(QFile& file, QString* why) {
    if (file.flush()) {
        return true;
    }
    if (why) {
        *why = file.errorString();
    }
    return false;
}

bool DurableFiles::flushFolder(const QString&, QString*) {
    return true;
}

bool DurableFiles::flushFileSystemOf(const QString&, QString*) {
    return true;
}
