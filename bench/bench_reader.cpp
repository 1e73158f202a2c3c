// The reader's page display, measured through the real window on the
// offscreen platform, each figure side by side with a plain decode of the
// same file in the same run. A turn or band move is timed from setting the
// scroll bar (its handler runs at once) until the picture box has painted the
// new picture, here into an image of the box's device pixels; the repainting
// of the window's other controls (the scroll bar's thumb) is not counted.
// Before every timed action the background decoding of the one before has
// ended. Pages are pages of text as the demo site makes them.
//   sharp_page_turn_vs_decode   a turn to a cached page never seen (band at
//                               the top) until its final picture, smoothly
//                               scaled at device pixels, is painted, over one
//                               full decode
//   longest_ui_block_vs_decode  the longest single piece of interface-thread
//                               work (an event, or the handler a scroll bar
//                               runs) over 300 page turns and band moves, in
//                               processor time, over that of one full decode
//   ui_block_p999_vs_decode     the 99.9th percentile of those pieces, over
//                               the same: a stall that recurs, where the
//                               longest may be one slow event of a shared
//                               machine
//   ui_busy_per_turn_vs_decode  the interface thread's processor time for such
//                               a turn, from setting the bar until the event
//                               loop is idle with nothing decoded in the
//                               background, over that of one full decode
//   next_page_turn_vs_decode    a turn to the next page after its cached file
//                               was decoded ahead, painted, over one full decode
//   band_move_vs_decode         one band move, painted, over one full decode
//   box_copy_vs_decode          for reference, the least any paint of the box
//                               costs: a plain copy of the box's device pixels
//                               out of a scaled page into the image the box is
//                               painted into, just after a full decode as the
//                               two figures above come after background
//                               decodes, over one full decode
//   fetched_page_turn_vs_fetch  a turn to a page after the opening pages (its
//                               download from the demo site on 127.0.0.1 into
//                               the page folder, then its picture), painted,
//                               over the work no reader can skip: curl's own
//                               time_total for the same address, writing the
//                               body to a file in the same folder, plus the
//                               decode of the file's top band and its smooth
//                               scale to the box's device pixels
//   sharp_page_turn_vs_limit    the same turn over the work no reader can
//                               skip, measured beside it: the decode of the
//                               page's top band and its smooth scale to the
//                               box's device pixels
//   rss_growth_mb               resident memory after 300 page turns minus
//                               after 10
//   rss_growth_late_mb          resident memory after 3000 page turns minus
//                               after 300
//   peak_rss_mb                 the most resident memory while the reader
//                               turns pages and moves bands over the 3000
//                               turns, the bench's own pictures of the
//                               figures above let go before
// On a screen whose device pixel ratio is not 1 (QT_SCALE_FACTOR=2) every name
// ends in "@" and the ratio: "sharp_page_turn_vs_decode@2x". With
// PAGINORA_BENCH_MAXIMIZED=1 the reader is maximized first, and the names end
// in the ratio and the screen's device pixels: "band_move_vs_decode@2x-3840x2160".
// With PAGINORA_BENCH_RECOGNISING=1 the cached pages carry no text of their
// own, and each page shown is read by its accessible object as a screen
// reader reads it, so that the reader recognises its text in the background
// while the figures are taken; the names end in "@recognising".

#include "PageRenderer.h"
#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "display/PageBox.h"
#include "display/PageBoxText.h"
#include "display/PageDisplay.h"
#include "display/PageFile.h"
#include "display/PictureMemory.h"
#include "display/ScaledPage.h"
#include "display/SmoothScaling.h"
#include "library/BookCatalogue.h"
#include "pages/BookPages.h"
#include "support/PeakMemory.h"
#include "windows/Dati.h"

#include <time.h>
#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Processor time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times every event the interface thread handles, outermost only, by the
// thread's processor time: on a machine shared with other work, the time the
// thread waits for a processor is none of the program's blocking.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!recording || depth_ > 0) {
            return QApplication::notify(receiver, event);
        }
        ++depth_;
        const double start = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        note(threadCpuMs() - start);
        --depth_;
        return handled;
    }
    void note(double ms) { blocksMs.push_back(ms); }

    bool recording = false;
    std::vector<double> blocksMs;

private:
    int depth_ = 0;
};

TimedApplication* timedApp() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

constexpr int kSamples = 31;
constexpr int kCachedPages = 24;  // cached pages 0 .. kCachedPages - 1
constexpr int kFirstFetchedPage = kCachedPages;
// Turns to pages never seen go this many pages on: past the neighbours, which
// are decoded ahead, and past the three pages kept.
constexpr int kJump = 5;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The value that `share` of the values do not exceed (the nearest rank).
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

template <typename F>
double elapsedMs(F&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

template <typename F>
double cpuMs(F&& work) {
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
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

bool recognising() {
    return qEnvironmentVariableIntValue("PAGINORA_BENCH_RECOGNISING") == 1;
}

bool writeCachedPages(const BookEntry& book) {
    for (int page = 0; page < kCachedPages; ++page) {
        QFile file(pageFile(page));
        const QByteArray jpeg = recognising() ? RenderPageJpegWithoutText(book, page + 1)
                                              : RenderPageJpeg(book, page + 1);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            return false;
        }
    }
    return true;
}

void openBook(const BookEntry& book, const PublisherSite& site) {
    QSettings ini(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                  QSettings::IniFormat);
    ini.setValue(QStringLiteral("site/base"), site.baseUrl());
    ini.sync();
    Installation::readSettings();
    SetCurrentBook(book);
    InitAppTexts();
    AppState& s = appState();
    s.RemoteFolder = book.DefaultRemoteFolder;
    s.OpeningPages = static_cast<qint16>(kCachedPages - 1);
}

void decodeWhole(int page) {
    QImageReader(pageFile(page)).read();
}

// The top band, as a turn to a page shows it: decoded down to its last row
// and smoothly scaled to the box's device pixels, all on one thread, as the
// decode it is set beside: the work itself, however many threads the reader
// shares it among.
void decodeTopBand(int page, QSize deviceBox) {
    QImageReader reader(pageFile(page));
    reader.setClipRect(QRect(0, 0, 1240, 700));
    smoothlyScaled(reader.read(), deviceBox, 1);
}

// Lets the window finish what it does in the background and once the event
// loop is free.
void settle(Dati& reader) {
    QCoreApplication::processEvents();
    while (!reader.Image1()->isIdle()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

// The image the box is painted into: its device pixels.
QImage& boxCanvas(Dati& reader) {
    static QImage canvas;
    PageBox* box = reader.Image1();
    const qreal ratio = box->devicePixelRatioF();
    const QSize device = PageDisplay::deviceSize(box->size(), ratio);
    if (canvas.size() != device) {
        canvas = QImage(device, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
    }
    return canvas;
}

void paintBox(Dati& reader) {
    // The box paints every pixel itself: no background beneath it.
    reader.Image1()->render(&boxCanvas(reader), QPoint(), QRegion(), QWidget::RenderFlags());
}

// Copies the box's device pixels, rows from `top` down, out of a page scaled
// for the box, row by row as a paint does.
void copyBox(Dati& reader, int top, QImage& page) {
    QImage& canvas = boxCanvas(reader);
    const AppState& s = appState();
    const QSize size = ScaledPage::scaledSize(QSize(kPageWidth, kPageHeight),
                                              QSize(s.ViewWidth, s.ViewHeight), canvas.size());
    if (page.size() != size) {
        page = QImage(size, QImage::Format_RGB32);
        page.fill(Qt::white);
    }
    const qsizetype bytes = qsizetype(canvas.width()) * 4;
    for (int row = 0; row < canvas.height(); ++row) {
        std::memcpy(canvas.scanLine(row), page.constScanLine(top + row), bytes);
    }
}

// A scroll bar set as a click sets it: its handler runs at once, a piece of
// interface-thread work of its own.
void setBar(QScrollBar* bar, int value) {
    const double start = threadCpuMs();
    bar->setValue(value);
    if (timedApp()->recording) {
        timedApp()->note(threadCpuMs() - start);
    }
}

// As a screen reader reads the page shown, from the event loop: the text of a
// page without its own is recognised in the background from then on.
void readTextLater(Dati& reader) {
    QWidget* box = reader.Image1();
    QMetaObject::invokeMethod(
        box,
        [box] {
            QAccessibleInterface* page = QAccessible::queryAccessibleInterface(box);
            if (QAccessibleTextInterface* text = page ? page->textInterface() : nullptr) {
                text->characterCount();
            }
        },
        Qt::QueuedConnection);
}

// Whether the text of the page shown comes, recognised, within a while: the
// figures were taken with recognition at work, not with a recogniser that
// never ran.
bool shownTextComes(Dati& reader) {
    PageBoxText* page = PageBoxText::of(reader.Image1());
    QElapsedTimer waited;
    waited.start();
    while (!page->hasText() && waited.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return page->hasText() && !page->text().trimmed().isEmpty();
}

// The picture of a page not kept is decoded in the background; the first one
// painted is the one that stays.
void turnTo(Dati& reader, int page) {
    setBar(reader.VScroll2(), page);
    // A page not in the page folder is awaited first.
    while (!reader.pageChange().isReady()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    while (!reader.Image1()->isPictureReady()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    paintBox(reader);
    if (recognising()) {
        readTextLater(reader);
    }
}

void moveBandTo(Dati& reader, int top) {
    setBar(reader.VScroll(), top);
    paintBox(reader);
}

// curl's own time for one download of `address` into a file of the page
// folder, not there before, in milliseconds; negative when curl failed.
double curlMs(const QString& address) {
    const QString file = Installation::pageFolderFile(QStringLiteral("curl page.jpg"));
    QFile::remove(file);
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--silent"), QStringLiteral("--output"), file,
                QStringLiteral("--write-out"), QStringLiteral("%{time_total}"),
                QString::fromLatin1(QUrl(address).toEncoded())});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
        return -1;
    }
    return curl.readAllStandardOutput().toDouble() * 1e3;
}

struct Figures {
    std::vector<double> decodes, decodesCpu, turns, turnsCpu, nextTurns, bandMoves, boxCopies;
    std::vector<double> fetchedTurns, fetches, limits;
};

QSize deviceBox(Dati& reader) {
    return PageDisplay::deviceSize(reader.Image1()->size(), reader.Image1()->devicePixelRatioF());
}

// Turns to cached pages never seen, then to their next pages, then band moves.
void measureCachedPages(Dati& reader, Figures& f) {
    // The scaled page the box copies come out of, the bench's own.
    QImage copied;
    int page = 0;
    for (int i = 0; i < kSamples; ++i) {
        page = (page + kJump) % (kCachedPages - 1);
        settle(reader);
        f.decodes.push_back(elapsedMs([&] { decodeWhole(page); }));
        f.limits.push_back(elapsedMs([&] { decodeTopBand(page, deviceBox(reader)); }));
        f.turns.push_back(elapsedMs([&] { turnTo(reader, page); }));
        settle(reader);
        f.decodesCpu.push_back(cpuMs([&] { decodeWhole(page); }));
        page = (page + kJump) % (kCachedPages - 1);
        f.turnsCpu.push_back(cpuMs([&] {
            reader.VScroll2()->setValue(page);
            settle(reader);
        }));
        f.nextTurns.push_back(elapsedMs([&] { turnTo(reader, page + 1); }));
        settle(reader);
        const int top = 40 * (1 + i % 26);
        f.bandMoves.push_back(elapsedMs([&] { moveBandTo(reader, top); }));
        // After a page decode, as a turn to a page decoded ahead comes after one.
        settle(reader);
        decodeWhole(page);
        f.boxCopies.push_back(elapsedMs([&] { copyBox(reader, top, copied); }));
    }
}

// Turns to pages after the opening pages, each downloaded at the turn. The
// site renders a page once; curl asks for it first, untimed, so that both
// find it rendered.
bool measureFetchedPages(Dati& reader, Figures& f) {
    for (int i = 0; i < kSamples; ++i) {
        const int page = kFirstFetchedPage + kJump * i;
        const QString address = BookPages::ofCurrentBook().bookPageUrl(page);
        settle(reader);
        if (curlMs(address) < 0) {
            return false;
        }
        const double curl = curlMs(address);
        f.fetchedTurns.push_back(elapsedMs([&] { turnTo(reader, page); }));
        const QSize box = deviceBox(reader);
        f.fetches.push_back(curl + elapsedMs([&] { decodeTopBand(page, box); }));
    }
    return true;
}

// "@2x" on a screen of twice the density; maximized, also the screen's
// device pixels: "@1x-1920x1080".
QString figureSuffix(Dati& reader) {
    const qreal ratio = reader.Image1()->devicePixelRatioF();
    if (!reader.widget()->isMaximized()) {
        return ratio == 1.0 ? QString() : QStringLiteral("@%1x").arg(ratio);
    }
    const QSize screen = reader.widget()->screen()->geometry().size() * ratio;
    return QStringLiteral("@%1x-%2x%3").arg(ratio).arg(screen.width()).arg(screen.height());
}

}  // namespace

int main(int argc, char* argv[]) {
    // As the program does.
    PictureMemory::keepForTheNextPictures();
    TimedApplication app(argc, argv);
    PublisherSite site;
    if (!Installation::preparePageFolder() || !site.start()) {
        return 1;
    }
    const BookEntry& book = BookCatalogue::builtInRows()[0];
    openBook(book, site);
    if (!writeCachedPages(book)) {
        return 1;
    }
    // Cached pages come from an earlier visit, not from a moment ago: past the
    // file system's time step, their stamps tell that they are unchanged.
    QThread::msleep(static_cast<unsigned long>(PageFile::kTimeStepNs / 1'000'000 + 100));
    Dati& reader = dati();
    reader.show();
    if (qEnvironmentVariableIntValue("PAGINORA_BENCH_MAXIMIZED") == 1) {
        reader.widget()->showMaximized();
    }
    settle(reader);

    Figures f;
    measureCachedPages(reader, f);
    if (!measureFetchedPages(reader, f)) {
        return 1;
    }

    // The bench's own pictures of the figures above are let go: the peak is
    // the reader's from here on. What the heaps keep free of them stays, as
    // it stays for the reader's next pictures.
    resetPeakResident();
    for (int turn = 0; turn < 10; ++turn) {
        turnTo(reader, turn % kCachedPages);
        settle(reader);
    }
    const double afterTen = residentMb();
    app.recording = true;
    for (int turn = 10; turn < 300; ++turn) {
        turnTo(reader, (turn * kJump) % kCachedPages);
        moveBandTo(reader, 40 * (1 + turn % 26));
        settle(reader);
    }
    app.recording = false;
    const double afterThreeHundred = residentMb();
    for (int turn = 300; turn < 3000; ++turn) {
        turnTo(reader, (turn * kJump) % kCachedPages);
        settle(reader);
    }
    const double afterThreeThousand = residentMb();
    if (recognising() && !shownTextComes(reader)) {
        QTextStream(stderr) << "bench_reader: the page shown was never recognised\n";
        return 1;
    }

    // Night mode (paginora.ini's [reader] night) adds "@night".
    const QString suffix = figureSuffix(reader) +
                           (reader.Image1()->isNight() ? QStringLiteral("@night") : QString()) +
                           (recognising() ? QStringLiteral("@recognising") : QString());
    QTextStream out(stdout);
    auto figure = [&](const char* name, double value) {
        out << name << suffix << ' ' << value << '\n';
    };
    figure("sharp_page_turn_vs_decode", median(f.turns) / median(f.decodes));
    figure("sharp_page_turn_vs_limit", median(f.turns) / median(f.limits));
    const double decodeCpu = median(f.decodesCpu);
    figure("longest_ui_block_vs_decode",
           *std::max_element(app.blocksMs.begin(), app.blocksMs.end()) / decodeCpu);
    figure("ui_block_p999_vs_decode", percentile(app.blocksMs, 0.999) / decodeCpu);
    figure("ui_busy_per_turn_vs_decode", median(f.turnsCpu) / decodeCpu);
    figure("next_page_turn_vs_decode", median(f.nextTurns) / median(f.decodes));
    figure("band_move_vs_decode", median(f.bandMoves) / median(f.decodes));
    figure("box_copy_vs_decode", median(f.boxCopies) / median(f.decodes));
    figure("fetched_page_turn_vs_fetch", median(f.fetchedTurns) / median(f.fetches));
    figure("rss_growth_mb", afterThreeHundred - afterTen);
    figure("rss_growth_late_mb", afterThreeThousand - afterThreeHundred);
    figure("peak_rss_mb", static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0));
    reader.unload();
    site.stop();
    return 0;
}
