// The text of pages that carry none, recognised through PageTexts as the
// reader asks for it:
// - page_text_word_accuracy: the recognised words of demo pages served
//   without their text, against the text drawn on them, words in order
//   (1 − word edit distance / words, over all the pages together);
// - page_text_vs_decode: the median time from a request to its text, over the
//   median full decode of the same page file;
// - peak_rss_mb@page-text: the process's peak resident memory with the recogniser
//   loaded and at work.
#include "PageRenderer.h"
#include "display/PagePicture.h"
#include "library/BookCatalogue.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "support/WordAccuracy.h"
#include "text/PageTexts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Page {
    int row;
    int page;
};

// The title page, a chapter's first page and pages of prose, of three books.
constexpr Page kPages[] = {{1, 0}, {1, 1}, {1, 7}, {4, 13}, {4, 52}, {9, 100}, {9, 233}};
constexpr int kDecodes = 31;
constexpr int kRecognitionWaitMs = 120'000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const BookEntry& bookOf(int row) {
    return BookCatalogue::builtInRows()[static_cast<std::size_t>(row - 1)];
}

// The text PageTexts gives for `path`, and the nanoseconds it took; an empty
// optional when none came.
std::optional<QString> askFor(PageTexts& texts, const QString& path, double* nanoseconds) {
    QEventLoop loop;
    std::optional<QString> text;
    const auto connection = QObject::connect(&texts, &PageTexts::textReady, &loop,
                                             [&](const QString& page, const QString& found) {
                                                 if (page == path) {
                                                     text = found;
                                                     loop.quit();
                                                 }
                                             });
    QTimer::singleShot(kRecognitionWaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    texts.request(path);
    loop.exec();
    *nanoseconds = static_cast<double>(clock.nsecsElapsed());
    QObject::disconnect(connection);
    return text;
}

double decodeNanoseconds(const QByteArray& bytes) {
    std::vector<double> times;
    for (int i = 0; i < kDecodes; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage picture = PagePicture::decodeWhole(bytes);
        times.push_back(static_cast<double>(clock.nsecsElapsed()));
        if (picture.isNull()) {
            return -1;
        }
    }
    return median(times);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    QStringList paths;
    QStringList ownTexts;
    for (const Page& page : kPages) {
        const BookEntry& book = bookOf(page.row);
        paths << folder.filePath(QStringLiteral("%1 %2.jpg").arg(book.BookCode).arg(page.page));
        ownTexts << RenderPage(book, page.page).text;
        if (!TestFiles::write(paths.last(), RenderPageJpegWithoutText(book, page.page))) {
            std::fprintf(stderr, "bench_page_text: cannot write the pages\n");
            return 1;
        }
    }
    resetPeakResident();

    PageTexts texts;
    qsizetype words = 0;
    qsizetype distance = 0;
    std::vector<double> recognitions;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        double nanoseconds = 0;
        const std::optional<QString> text = askFor(texts, paths[i], &nanoseconds);
        if (!text) {
            std::fprintf(stderr, "bench_page_text: no text for %s\n", qPrintable(paths[i]));
            return 1;
        }
        const QStringList own = WordAccuracy::words(ownTexts[i]);
        words += own.size();
        distance += WordAccuracy::wordDistance(WordAccuracy::words(*text), own);
        recognitions.push_back(nanoseconds);
    }
    const double decode = decodeNanoseconds(TestFiles::read(paths.last()));
    if (decode <= 0) {
        std::fprintf(stderr, "bench_page_text: the page cannot be decoded\n");
        return 1;
    }
    std::printf("page_text_word_accuracy %.4f\n",
                1.0 - static_cast<double>(distance) / static_cast<double>(words));
    std::printf("page_text_vs_decode %.1f\n", median(recognitions) / decode);
    std::printf("peak_rss_mb@page-text %.1f\n",
                static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0));
    return 0;
}
