// The memory of page-sized pictures stays with the program between pages:
// what one thread frees is there for its next pictures. On one thread, eight
// pages of the reader's box at ratio 2 (more than a heap of a thread's arena
// holds) are made and painted, freed on another thread as the interface
// thread frees them, then made and painted again.
//   picture_memory_refault_ratio  the page faults of the second making over
//                                 those of the first (near 0: the memory was
//                                 there already)
// Page faults are counted per thread on Linux; elsewhere, or without glibc's
// allocator, nothing is printed.
#include "display/PictureMemory.h"

#include <QImage>
#include <QtGlobal>
#include <cstdio>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QSize kPage(1460, 1754);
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

}  // namespace

int main() {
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
    // Each picture is first touched memory page by memory page: fewer faults
    // the first time mean they were not counted.
    const long faultsPerPicture = kPage.width() * 4L * kPage.height() / sysconf(_SC_PAGESIZE);
    if (first < faultsPerPicture * kPages / 2) {
        std::fprintf(stderr, "bench_picture_memory: page faults not counted (%ld)\n", first);
        return 1;
    }
    std::printf("picture_memory_refault_ratio %.3f\n",
                static_cast<double>(again) / static_cast<double>(first));
    return 0;
}
#else
int main() {
    return 0;
}
#endif
