#include "platform/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kNicest = 19;

}  // namespace

// Each thread has a nice value and a policy of its own on Linux, at first its
// creator's; Qt's thread priorities leave ordinary threads as they are. A
// batch thread keeps its share of the processors but, woken, never preempts
// the thread that woke it: else the interface thread, handing on the next
// piece of work, would wait for its processor while the other one is idle.
void ThreadPriority::lowerCallingThread(int steps) {
    static thread_local const bool lowered = [steps] {
        const sched_param batch{};
        sched_setscheduler(0, SCHED_BATCH, &batch);
        const auto thread = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, thread);
        return errno == 0 &&
               setpriority(PRIO_PROCESS, thread, std::min(nice + steps, kNicest)) == 0;
    }();
    static_cast<void>(lowered);
}
