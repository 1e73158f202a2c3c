#include "pages/PageBox.h"

#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

PageBox::PageBox(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here: the window need not paint beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageBox::clear() {
    display_.clear();
    update();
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
    update();
}

QImage PageBox::shownImage() {
    return display_.render(size());
}

// An empty box shows the window's background.
void PageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!display_.paint(painter, size())) {
        painter.fillRect(rect(), palette().window());
    }
    keepWholePageLater();
}

void PageBox::wheelEvent(QWheelEvent* event) {
    emit wheelTurned(event);
}

// The page on screen came from a partial decode: decode the whole of it as soon
// as the event loop is free, then show the band from the kept page.
// The call may be dropped (nothing of ours runs while a download waits); the
// next paint then asks again.
void PageBox::keepWholePageLater() {
    if (!display_.wantsWholePage(size())) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (display_.wantsWholePage(size())) {
            display_.keepWholePage(size());
            update();
        }
    });
}
