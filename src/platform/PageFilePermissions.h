#pragma once

class QFileDevice;

// A temporary file is made readable by its owner alone. A page file gets
// instead what the user's umask leaves of rw-rw-rw-, as every other file the
// program writes. False, with errno set, when the permissions cannot be set.
bool giveUserFilePermissions(QFileDevice& file);
