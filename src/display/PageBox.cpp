#include "display/PageBox.h"

#include "display/PageWorker.h"
#include "net/DownloadWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Posted rather than queued: a download's wait lets it through.
constexpr QEvent::Type kDecodeWanted = static_cast<QEvent::Type>(QEvent::User + 1);

}  // namespace

PageBox::PageBox(QWidget* parent) : QWidget(parent), worker_(new PageWorker(this)) {
    // Every pixel is painted here: the window need not paint beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(worker_, &PageWorker::decoded, this, &PageBox::decoded);
    // A download's wait drops the refresh posted before it; the handler that
    // goes on after the wait posts one afresh.
    connect(DownloadWait::announcer(), &DownloadWait::began, this,
            [this] { refreshPending_ = false; });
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
    painted_ = false;
    // A band is decoded at once; the whole picture, which the reader shows
    // only for a moment before its band, only if it is still shown after the
    // handler.
    if (!region.isWholePicture()) {
        decodeRegion();
    }
    refreshLater();
}

void PageBox::decodeAhead(const QStringList& paths, QSize band) {
    ahead_.clear();
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (file.isFile()) {
            ahead_.append(file.absoluteFilePath());
        }
    }
    aheadBand_ = band;
    // A page not painted yet is first painted from its band alone, which the
    // worker would only slow down.
    if (painted_) {
        decodeWanted();
    }
}

QImage PageBox::shownImage() {
    return display_.render(size(), devicePixelRatioF());
}

bool PageBox::isPictureReady() const {
    return display_.isReady(deviceBox());
}

bool PageBox::isIdle() const {
    // A box on screen starts its worker once the picture is painted.
    return !refreshPending_ && !decodeWantedPending_ && !decoding_ && worker_->isIdle() &&
           (painted_ || !isVisible());
}

// An empty box shows the window's background.
void PageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!display_.paint(painter, size())) {
        painter.fillRect(rect(), palette().window());
    }
    painted_ = true;
    // The page on screen may have come from a partial decode, or the box may
    // have changed size or screen.
    decodeWantedLater();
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
            refresh();
        },
        Qt::QueuedConnection);
}

void PageBox::refresh() {
    if (isPictureReady()) {
        update();
    } else {
        decodeRegion();
    }
}

void PageBox::decodeRegion() {
    if (isPictureReady() || decoding_ == display_.content()) {
        return;
    }
    const PageRegion region = *display_.content();
    const QSize box = deviceBox();
    decoding_ = region;
    // The watcher goes with the box: a box gone hears of nothing.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, region] {
        watcher->deleteLater();
        regionDecoded(region, watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run([region, box, into = display_.takeSpareRegion()]() mutable {
            return PagePicture::decode(region, box, std::move(into));
        }));
}

// A region no longer shown is dropped.
void PageBox::regionDecoded(const PageRegion& region, const QImage& image) {
    if (decoding_ == region) {
        decoding_.reset();
    }
    if (display_.content() == region) {
        display_.keepRegion(region, image);
        update();
    }
}

void PageBox::decodeWantedLater() {
    if (decodeWantedPending_) {
        return;
    }
    decodeWantedPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kDecodeWanted));
}

void PageBox::decodeWanted() {
    const QSize box = deviceBox();
    QList<ScaleRequest> wanted;
    if (const std::optional<ScaleRequest> shown = display_.missingPage(box)) {
        wanted.append(*shown);
    }
    for (const QString& path : std::as_const(ahead_)) {
        const ScaleRequest next{path, aheadBand_, box, std::nullopt};
        if (!display_.touch(next)) {
            wanted.append(next);
        }
    }
    wanted_ = wanted;
    worker_->want(wanted);
}

// A page no longer wanted, or scaled for another box, is dropped.
void PageBox::decoded(const ScaledPage& page) {
    const bool wanted = std::any_of(wanted_.cbegin(), wanted_.cend(), [&](const ScaleRequest& r) {
        return r.path == page.file.absolutePath && r.band == page.band && r.box == page.box;
    });
    if (!wanted) {
        return;
    }
    if (!page.image.isNull()) {
        PagePicture::remember(page.file, page.pictureSize);
    }
    if (display_.keep(page)) {
        update();
    }
}
