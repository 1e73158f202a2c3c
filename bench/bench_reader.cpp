// The reader's page display, measured through the real window on the
// offscreen platform, each figure side by side with a plain decode of the
// same file in the same run. A page turn or band move is timed from setting
// the scroll bar (its handler runs at once) until the picture box has painted
// the new picture, here into an image of the box's size; the repainting of
// the window's other controls (the scroll bar's thumb) is not counted.
//   page_turn_vs_decode  a page change to a cached page (band at the top),
//                        shown, over one full-resolution decode
//   band_move_vs_decode  one band move, shown, over one full-resolution decode
//   rss_growth_mb        resident memory after 300 page turns minus after 10

#include "PageRenderer.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "pages/PageBox.h"
#include "windows/Dati.h"

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

constexpr int kSamples = 31;
constexpr int kPages = 12;  // cached pages 0 .. kPages - 1

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
double elapsedMs(F&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                                   (1024.0 * 1024.0)
                             : 0;
}

QString pageFile(int page) {
    return appState().FileStem + QStringLiteral(" %1.jpg").arg(page);
}

bool writeCachedPages(const BookEntry& book) {
    for (int page = 0; page < kPages; ++page) {
        QFile file(pageFile(page));
        const QByteArray jpeg = RenderPageJpeg(book, page + 1);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            return false;
        }
    }
    return true;
}

void openBook(const BookEntry& book) {
    AppState& s = appState();
    s.BookTitle = book.Title;
    s.FileStem = book.FileStem;
    s.BookCode = book.BookCode;
    s.OpeningPages = static_cast<qint16>(kPages - 1);
    s.PageCount = static_cast<qint16>(kPages - 1);
    InitAppTexts();
}

void decodeWhole(int page) {
    QImageReader(pageFile(page)).read();
}

// Lets the window finish what it does once the event loop is free (keeping
// the whole page for band moves), outside the timed part.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void paintBox(Dati& reader) {
    static QImage canvas;
    if (canvas.size() != reader.Image1()->size()) {
        canvas = QImage(reader.Image1()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    reader.Image1()->render(&canvas);
}

void turnTo(Dati& reader, int page) {
    reader.VScroll2()->setValue(page);
    paintBox(reader);
}

void moveBandTo(Dati& reader, int top) {
    reader.VScroll()->setValue(top);
    paintBox(reader);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (!Installation::preparePageFolder()) {
        return 1;
    }
    const BookEntry& book = BookCatalogue::builtInRows()[0];
    openBook(book);
    if (!writeCachedPages(book)) {
        return 1;
    }
    Dati& reader = dati();
    reader.show();
    settle();

    std::vector<double> decodes, turns, bandDecodes, bandMoves;
    int page = 0;
    for (int i = 0; i < kSamples; ++i) {
        page = page % (kPages - 1) + 1;
        decodes.push_back(elapsedMs([&] { decodeWhole(page); }));
        turns.push_back(elapsedMs([&] { turnTo(reader, page); }));
        settle();
        const int top = 40 * (1 + i % 26);
        bandDecodes.push_back(elapsedMs([&] { decodeWhole(page); }));
        bandMoves.push_back(elapsedMs([&] { moveBandTo(reader, top); }));
    }

    for (int turn = 0; turn < 10; ++turn) {
        turnTo(reader, turn % kPages);
        settle();
    }
    const double afterTen = residentMb();
    for (int turn = 10; turn < 300; ++turn) {
        turnTo(reader, turn % kPages);
        settle();
    }
    const double afterThreeHundred = residentMb();

    QTextStream out(stdout);
    out << "page_turn_vs_decode " << median(turns) / median(decodes) << '\n';
    out << "band_move_vs_decode " << median(bandMoves) / median(bandDecodes) << '\n';
    out << "rss_growth_mb " << afterThreeHundred - afterTen << '\n';
    reader.unload();
    return 0;
}
