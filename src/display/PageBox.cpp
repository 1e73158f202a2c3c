#include "display/PageBox.h"

#include "display/PageBoxAccessible.h"
#include "display/PageWorker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// The box's own event: what to decode next is worked out once for all that
// changed since it was posted.
const QEvent::Type kDecodeWanted = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

PageBox::PageBox(QWidget* parent) : QWidget(parent), worker_(new PageWorker(this)) {
    PageBoxAccessible::install();
    // Every pixel is painted here: the window need not paint beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(worker_, &PageWorker::bandDecoded, this, &PageBox::bandDecoded);
    connect(worker_, &PageWorker::pageDecoded, this, &PageBox::pageDecoded);
    connect(worker_, &PageWorker::pageStarting, this, &PageBox::makeRoom);
}

void PageBox::clear() {
    display_.clear();
    refreshLater();
}

bool PageBox::loadPicture(const QString& path) {
    if (!loaded_.load(path)) {
        return false;
    }
    setPicture(*loaded_.whole());
    return true;
}

void PageBox::setPicture(const PageRegion& region) {
    display_.show(region);
    refreshLater();
    decodeWantedLater();
}

void PageBox::decodeAhead(const QStringList& paths, QSize band) {
    aheadPaths_ = paths;
    aheadBand_ = band;
    aheadRead_ = false;
    decodeWantedLater();
}

QImage PageBox::shownImage() {
    return display_.render(size(), devicePixelRatioF());
}

bool PageBox::isPictureReady() const {
    return display_.isReady(deviceBox());
}

bool PageBox::isIdle() const {
    return !refreshPending_ && !decodeWantedPending_ && worker_->isIdle();
}

// An empty box shows the window's background.
void PageBox::setNight(bool on) {
    display_.setNight(on);
    decodeWantedLater();
}

void PageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!display_.paint(painter, size())) {
        painter.fillRect(rect(), palette().window());
    }
    // The box may have changed size or screen.
    if (!isPictureReady() || display_.missingPage(deviceBox())) {
        decodeWantedLater();
    }
}

bool PageBox::event(QEvent* event) {
    if (event->type() != kDecodeWanted) {
        return QWidget::event(event);
    }
    decodeWantedPending_ = false;
    decodeWanted();
    return true;
}

void PageBox::wheelEvent(QWheelEvent* event) {
    emit wheelTurned(event);
}

QSize PageBox::deviceBox() const {
    return PageDisplay::deviceSize(size(), devicePixelRatioF());
}

void PageBox::refreshLater() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            if (isPictureReady()) {
                update();
            }
        },
        Qt::QueuedConnection);
}

void PageBox::decodeWantedLater() {
    if (decodeWantedPending_) {
        return;
    }
    decodeWantedPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kDecodeWanted));
}

// The band shown first, then its whole page, then the pages ahead, whose
// files are read once the band is being decoded.
void PageBox::decodeWanted() {
    const QSize box = deviceBox();
    const std::optional<BandRequest> band = display_.missingBand(box);
    QList<ScaleRequest> pages;
    if (const std::optional<ScaleRequest> shown = display_.missingPage(box)) {
        pages.append(*shown);
    }
    worker_->want(band, pages);
    readAhead();
    for (const PageFile& file : keptAhead(box)) {
        const ScaleRequest next{file, aheadBand_, box, display_.night()};
        if (!display_.touch(next)) {
            pages.append(next);
        }
    }
    worker_->want(band, pages);
}

void PageBox::readAhead() {
    if (aheadRead_) {
        return;
    }
    ahead_.clear();
    for (const QString& path : std::as_const(aheadPaths_)) {
        if (std::optional<PageFile> file = PageFile::read(path)) {
            ahead_.append(std::move(*file));
        }
    }
    aheadRead_ = true;
}

QList<PageFile> PageBox::keptAhead(QSize deviceBox) const {
    const int besideShown = display_.pagesToKeep(deviceBox) - 1;
    return ahead_.first(std::min<qsizetype>(ahead_.size(), besideShown));
}

// The page shown and those ahead stay; the page made may replace another.
void PageBox::makeRoom(const ScaleRequest& page) {
    QList<PageFile> wanted = keptAhead(page.box);
    wanted.append(page.file);
    if (display_.content()) {
        wanted.append(display_.content()->file);
    }
    display_.makeRoom(wanted, page.box);
}

// A band no longer shown, or decoded for another box, is dropped.
void PageBox::bandDecoded(const DecodedBand& band) {
    if (band.box == deviceBox() && display_.keepBand(band)) {
        update();
    }
}

// A page scaled for another box, or neither shown nor ahead any more, is
// dropped.
void PageBox::pageDecoded(const ScaledPage& page) {
    if (page.box != deviceBox() || page.night != display_.night()) {
        return;
    }
    const bool wanted = page.band == aheadBand_ && ahead_.contains(page.file);
    if ((display_.content() && page.file == display_.content()->file) || wanted) {
        // The band painted before is the same picture: no second paint.
        const bool painted = display_.hasPaintedContent(deviceBox());
        if (display_.keep(page) && !painted) {
            update();
        }
    }
}
