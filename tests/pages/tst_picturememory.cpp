// The memory of page-sized pictures stays with the program between pages:
// what a thread frees is there for its next pictures, with no page faults.

#include "display/PictureMemory.h"

#include <QImage>
#include <QTest>
#include <thread>
#include <vector>

// Page faults are counted per thread on Linux; the sanitizer's allocator is
// not glibc's, whose heaps are set here.
#if defined(Q_OS_LINUX) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define PAGINORA_COUNTS_PAGE_FAULTS
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#ifdef PAGINORA_COUNTS_PAGE_FAULTS
// A page scaled for the reader's box at ratio 2.
const QSize kPage(1460, 1754);
// More than a heap of a thread's arena holds (64 MB).
constexpr int kPages = 8;

long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of making and painting `kPages` pages on this thread.
long makePages(std::vector<QImage>& pages) {
    const long before = threadPageFaults();
    for (int i = 0; i < kPages; ++i) {
        pages.emplace_back(kPage, QImage::Format_RGB32);
        pages.back().fill(Qt::white);
    }
    return threadPageFaults() - before;
}
#endif

}  // namespace

class TestPictureMemory : public QObject {
    Q_OBJECT

private slots:
    // Pages made on one thread, freed on another as the interface thread
    // does, then made again: the second time their memory is there already.
    void pagesFreedLeaveTheirMemoryForTheNext() {
#ifndef PAGINORA_COUNTS_PAGE_FAULTS
        QSKIP("page faults per thread are counted on Linux, with glibc's allocator");
#else
        PictureMemory::keepForTheNextPictures();
        long first = 0;
        long again = 0;
        std::thread decoding([&] {
            std::vector<QImage> pages;
            first = makePages(pages);
            std::thread([dropped = std::move(pages)]() mutable { dropped.clear(); }).join();
            pages.clear();
            again = makePages(pages);
        });
        decoding.join();
        // Each picture is first touched memory page by memory page.
        const long faultsPerPicture = kPage.width() * 4L * kPage.height() / sysconf(_SC_PAGESIZE);
        QVERIFY2(first >= faultsPerPicture * kPages / 2, qPrintable(QString::number(first)));
        QVERIFY2(again < first / 10,
                 qPrintable(QStringLiteral("%1 then %2").arg(first).arg(again)));
#endif
    }
};

QTEST_GUILESS_MAIN(TestPictureMemory)
#include "tst_picturememory.moc"
