// A thread lowered for background work runs at a higher nice value and as a
// batch thread, which a wake-up never lets preempt the thread that woke it;
// the threads that did not ask keep their priority.

#include "platform/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QTest>
#include <thread>

namespace {

struct Scheduling {
    int policy = -1;
    int nice = 0;
};

Scheduling callingThreadScheduling() {
    return {sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))};
}

}  // namespace

class TestThreadPriority : public QObject {
    Q_OBJECT

private slots:
    void aLoweredThreadIsBackgroundWork() {
        const Scheduling creator = callingThreadScheduling();
        Scheduling once;
        Scheduling twice;
        std::thread worker([&] {
            ThreadPriority::lowerCallingThread(5);
            once = callingThreadScheduling();
            ThreadPriority::lowerCallingThread(5);
            twice = callingThreadScheduling();
        });
        worker.join();
        QCOMPARE(once.policy, SCHED_BATCH);
        QCOMPARE(once.nice, std::min(creator.nice + 5, 19));
        QCOMPARE(twice.policy, once.policy);
        QCOMPARE(twice.nice, once.nice);
        const Scheduling after = callingThreadScheduling();
        QCOMPARE(after.policy, creator.policy);
        QCOMPARE(after.nice, creator.nice);
    }
};

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "tst_threadpriority.moc"
