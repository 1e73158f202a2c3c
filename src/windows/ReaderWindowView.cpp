/*
 * Carries out the page flow's requests on the reader window's controls, keeping no state but the
 * pointers it was given. Those pointers are null by default and are used unchecked, so they must
 * be filled in before the calls that need them.
 */
#include "windows/ReaderWindowView.h"

#include "display/PageBox.h"
#include "display/PagePicture.h"
#include "forms/BusyState.h"
#include "net/HttpClient.h"
#include "windows/PageTextActions.h"

#include <QScrollBar>
#include <QWidget>

namespace {

// The program is busy while the window awaits a download; Esc gives it up.
class BusyHold final : public ReaderView::DownloadHold {
public:
    // The busy state lasts as long as this object, so whoever receives it from holdForDownload()
    // must keep it until the wait is over.
    explicit BusyHold(HttpClient& client) : busy_(client.giveUpAction()) {}

private:
    const Busy busy_;
};

}  // namespace

int ReaderWindowView::pageBarValue() const {
    return c_.VScroll2->value();
}

void ReaderWindowView::setPageBarValue(int value) {
    c_.VScroll2->setValue(value);
}

int ReaderWindowView::pageBarMinimum() const {
    return c_.VScroll2->minimum();
}

int ReaderWindowView::pageBarMaximum() const {
    return c_.VScroll2->maximum();
}

void ReaderWindowView::setPageBarMaximum(int maximum) {
    c_.VScroll2->setMaximum(maximum);
}

int ReaderWindowView::bandBarValue() const {
    return c_.VScroll->value();
}

void ReaderWindowView::setBandBarValue(int value) {
    c_.VScroll->setValue(value);
}

void ReaderWindowView::setTitle(const QString& title) {
    c_.window->setWindowTitle(title);
}

void ReaderWindowView::pageShown() {
    c_.textActions->pageShown();
}

void ReaderWindowView::clearPicture() {
    c_.Image1->clear();
}

void ReaderWindowView::loadPicture(const QString& path) {
    c_.Image1->loadPicture(path);
}

void ReaderWindowView::showBand(const QRect& band) {
    // Without a picture in the box there is nothing to cut, and the clip keeps what it had.
    if (!c_.Image1->picture()) {
        return;
    }
    c_.PictureClip1->take(*c_.Image1->picture());
    const std::optional<PageRegion> clipped = c_.PictureClip1->clip(band);
    // A band that yields no region leaves the box's picture unreplaced.
    if (!clipped) {
        return;
    }
    c_.Image1->setPicture(*clipped);
}

void ReaderWindowView::decodeAhead(const QStringList& paths, QSize band) {
    c_.Image1->decodeAhead(paths, band);
}

std::unique_ptr<ReaderView::DownloadHold> ReaderWindowView::holdForDownload() {
    return std::make_unique<BusyHold>(*c_.Inet1);
}
