#include "platform/PageFolderLeftovers.h"

namespace PageFolderLeftovers {

// No portable way to ask: only a file's silence tells it is no one's.
bool processMayRun(qint64) {
    return true;
}

}  // namespace PageFolderLeftovers
