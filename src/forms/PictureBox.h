#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture stretched to fill its control (a VB image with Stretch on); a
// click raises clicked(). Without a picture the control shows its parent.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    // Loads the picture from a file, upright and in sRGB as its Exif
    // orientation and colour profile say; an unreadable file leaves the box
    // empty.
    bool loadPicture(const QString& path);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QPixmap stretched_;  // the picture at the control's current size in device pixels
};
