#pragma once

#include "display/PageDisplay.h"
#include "display/PagePicture.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class PageWorker;

// The reader's picture box: shows nothing or a region of a page picture,
// smoothly scaled to its own size at the device pixels of its screen. Nothing
// is decoded on the interface thread: once the handler that changed the
// picture has returned, the box's worker decodes the band shown, then its
// whole page (kept for band moves), then the pages named by decodeAhead(), so
// that turning to them shows them at once. Until the new picture is there the
// box shows the one before.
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
    // Has the page files at `paths` decoded in the background after the page
    // shown, each scaled so that a region of `band` pixels fills the box.
    void decodeAhead(const QStringList& paths, QSize band);

    const std::optional<PageRegion>& picture() const { return display_.content(); }
    // What the box shows at its present size, at the device pixels of its
    // screen; a null image when it is empty.
    QImage shownImage();
    int keptPages() const { return display_.keptPages(); }
    // Night mode: the picture shown with its lightness inverted.
    void setNight(bool on);
    bool isNight() const { return display_.night(); }
    // True when what the box shows can be painted as it stays.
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
    // Repaints once the handler that changed the picture has returned.
    void refreshLater();
    // Asks the worker for what the box wants once the handler has returned,
    // when the box has its final size.
    void decodeWantedLater();
    void decodeWanted();
    // Reads the files of the pages ahead, once for each decodeAhead().
    void readAhead();
    // The pages ahead kept beside the one shown, as many as may be, first
    // first.
    QList<PageFile> keptAhead(QSize deviceBox) const;
    void bandDecoded(const DecodedBand& band);
    void pageDecoded(const ScaledPage& page);
    void makeRoom(const ScaleRequest& page);

    PageDisplay display_;
    PagePicture loaded_;
    PageWorker* worker_;
    QStringList aheadPaths_;
    bool aheadRead_ = true;
    QList<PageFile> ahead_;
    QSize aheadBand_;
    bool refreshPending_ = false;
    bool decodeWantedPending_ = false;
};
