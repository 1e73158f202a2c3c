#include "platform/PageFilePermissions.h"

#include <sys/stat.h>
#include <QFile>

namespace {

// The umask cannot be read without setting it, which would race with the
// files of other threads; the kernel tells it. Read at every call: it may
// change while the program runs.
mode_t userFileMode() {
    constexpr mode_t kCommonUmask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    mode_t mask = kCommonUmask;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            bool ok = false;
            const uint value = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
            if (ok) {
                mask = static_cast<mode_t>(value);
            }
        }
    }
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool giveUserFilePermissions(QFileDevice& file) {
    return ::fchmod(file.handle(), userFileMode()) == 0;
}
