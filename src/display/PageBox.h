#pragma once

#include "display/PageDisplay.h"
#include "display/PagePicture.h"

#include <QStringList>
#include <QWidget>

class PageWorker;

// The reader's picture box: shows nothing or a region of a page picture,
// stretched to its own size at the device pixels of its screen. Nothing is
// decoded on the interface thread unless a paint cannot wait: a region of a
// page not kept is decoded on a worker thread and painted when it is there;
// once it is on screen its whole page is decoded and scaled on another worker
// thread and kept for band moves; the pages named by decodeAhead() are decoded
// and kept the same way, so that turning to them shows them at once.
class PageBox : public QWidget {
    Q_OBJECT

public:
    explicit PageBox(QWidget* parent = nullptr);

    // Empties the box.
    void clear();
    // Shows the whole picture in the file at `path`; false, and the box left as
    // it was, when the file is missing or not a picture.
    bool loadPicture(const QString& path);
    // Shows a region of a page picture.
    void setPicture(const PageRegion& region);
    // Has the page files at `paths` decoded in the background, each scaled so
    // that a region of `band` pixels fills the box, after the page shown and
    // once that page has been painted.
    void decodeAhead(const QStringList& paths, QSize band);

    const std::optional<PageRegion>& picture() const { return display_.content(); }
    // What the box shows at its present size, at the device pixels of its
    // screen; a null image when it is empty.
    QImage shownImage();
    int keptPages() const { return display_.keptPages(); }
    // True when what the box shows can be painted without decoding.
    bool isPictureReady() const;
    // True when nothing is being decoded in the background, nor waits to be.
    bool isIdle() const;

signals:
    // The mouse wheel turned over the box.
    void wheelTurned(QWheelEvent* event);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSize deviceBox() const;
    // Repaints once the handler that changed the picture has returned, when
    // the picture is ready; otherwise has its region decoded first.
    void refreshLater();
    void refresh();
    // Has the region shown decoded on a worker thread, unless it is ready.
    void decodeRegion();
    void regionDecoded(const PageRegion& region, const QImage& image);
    // Asks the worker for the pages the box wants now, the page shown first.
    void decodeWanted();
    // The same once the paint has reached the screen: a worker that starts
    // inside the paint takes the processor from it.
    void decodeWantedLater();
    void decoded(const ScaledPage& page);

    PageDisplay display_;
    PagePicture loaded_;
    PageWorker* worker_;
    QStringList ahead_;
    QSize aheadBand_;
    QList<ScaleRequest> wanted_;
    // The picture shown has been painted: the worker may start.
    bool painted_ = false;
    bool refreshPending_ = false;
    bool decodeWantedPending_ = false;
    // The region being decoded in the background.
    std::optional<PageRegion> decoding_;
};
