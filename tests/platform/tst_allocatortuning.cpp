#include "platform/AllocatorTuning.h"
#include "support/TestMain.h"

#include <malloc.h>
#include <QByteArray>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The arenas glibc has now, as malloc_info counts them.
int arenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream) {
        return -1;
    }
    malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray info(text, static_cast<qsizetype>(size));
    std::free(text);
    return static_cast<int>(info.count("<heap nr="));
}

// Threads that each allocate while the others do, and hold it.
void allocateOnThreads(int threads) {
    std::vector<std::thread> running;
    std::vector<void*> blocks(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&blocks, i] {
            blocks[static_cast<std::size_t>(i)] = std::malloc(64 * 1024);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    for (void* block : blocks) {
        std::free(block);
    }
}

}  // namespace

// However many threads allocate, they share the arenas allowed: the memory
// kept free does not grow with the number of processors.
class TestAllocatorTuning : public QObject {
    Q_OBJECT

private slots:
    void threadsShareTheArenasAllowed() {
        AllocatorTuning::shareArenas(2);
        allocateOnThreads(12);
        QVERIFY2(arenas() >= 1 && arenas() <= 2, qPrintable(QString::number(arenas())));
    }
};

PAGINORA_TEST_MAIN(TestAllocatorTuning)
#include "tst_allocatortuning.moc"
