#include "platform/PageFilePermissions.h"

#include <QFileDevice>

// Without a way to read the umask: what the common one, 022, leaves.
bool giveUserFilePermissions(QFileDevice& file) {
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadUser | QFileDevice::WriteUser |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
}
