#include "forms/PictureBox.h"

#include "forms/ClickFilter.h"
#include "pages/PictureBound.h"

#include <QImageReader>
#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    connect(new ClickFilter(this), &ClickFilter::clicked, this, &PictureBox::clicked);
}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = picture;
    stretched_ = QPixmap();
    update();
}

bool PictureBox::loadPicture(const QString& path) {
    QImageReader reader(path);
    setPicture(PictureBound::read(reader));
    return !picture_.isNull();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || size().isEmpty()) {
        return;
    }
    if (stretched_.size() != size()) {
        stretched_ = QPixmap::fromImage(
            picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    QPainter(this).drawPixmap(0, 0, stretched_);
}
