#pragma once

#include "forms/PictureBox.h"

#include <QSize>
#include <QString>

// One place of the library's cover grid: a cover picture stretched to fill the
// place, or nothing for a book without a cover; a click raises clicked().
//
// From the keyboard, Enter or Space is a click, and an arrow, Home or End asks
// the grid to move the focus (keyMoved()); the place with the focus is marked.
// Screen readers know a place as a button named after its book.
//
// The JPEG is decoded at the coarsest of 1/8, 1/4, 1/2 or full scale that still
// covers the place, and decoded again only when the place needs another scale;
// it is shown upright and in sRGB, as its Exif orientation and colour profile
// say.
class CoverPicture : public PictureBox {
    Q_OBJECT

public:
    // `file` empty: an empty place.
    CoverPicture(const QString& file, QWidget* parent);

    const QString& file() const { return file_; }

signals:
    // An arrow, Home or End (the Qt::Key) pressed while the place has the focus.
    void keyMoved(int key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString file_;
    QSize fullSize_;       // as stored
    bool turned_ = false;  // by a quarter turn, as its Exif orientation says
    int divisor_ = 0;      // the scale the picture was decoded at; 0: not yet
};
