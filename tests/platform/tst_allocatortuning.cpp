#include "platform/AllocatorTuning.h"
#include "support/TestMain.h"

#include <malloc.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Resident memory now, in MiB.
double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Blocks of the heap, each written to, then all freed.
void allocateAndFree(int megabytes) {
    std::vector<char*> blocks;
    for (int i = 0; i < megabytes; ++i) {
        auto* block = static_cast<char*>(std::malloc(1024 * 1024));
        QVERIFY(block);
        std::memset(block, 1, 1024 * 1024);
        blocks.push_back(block);
    }
    for (char* block : blocks) {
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

    // Memory freed stays resident for the next blocks until it is given back.
    void freedMemoryIsKeptUntilGivenBack() {
        AllocatorTuning::keepFreedMemory(32 * 1024 * 1024, 64 * 1024 * 1024);
        const double before = residentMb();
        allocateAndFree(40);
        const double kept = residentMb();
        AllocatorTuning::giveBackFreedMemory();
        const double after = residentMb();
        QVERIFY2(kept - before > 30, qPrintable(QStringLiteral("%1 %2").arg(before).arg(kept)));
        QVERIFY2(kept - after > 30, qPrintable(QStringLiteral("%1 %2").arg(kept).arg(after)));
    }
};

PAGINORA_TEST_MAIN(TestAllocatorTuning)
#include "tst_allocatortuning.moc"
