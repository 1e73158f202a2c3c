#include "platform/PageFolderLeftovers.h"

#include <signal.h>
#include <cerrno>
#include <limits>

namespace PageFolderLeftovers {

// Signal 0 asks only whether the process is there; one of another user
// answers "not permitted", and runs.
bool processMayRun(qint64 pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace PageFolderLeftovers
