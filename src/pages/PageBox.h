#pragma once

#include "pages/PageDisplay.h"
#include "pages/PagePicture.h"

#include <QWidget>

// The reader's picture box: shows nothing or a region of a page picture,
// stretched to its own size. It paints what its PageDisplay renders and, once a
// new page is on screen, has the whole page decoded and kept for band moves.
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

    const std::optional<PageRegion>& picture() const { return display_.content(); }
    // What the box shows at its present size; a null image when it is empty.
    QImage shownImage();

signals:
    // The mouse wheel turned over the box.
    void wheelTurned(QWheelEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void keepWholePageLater();

    PageDisplay display_;
    PagePicture loaded_;
};
