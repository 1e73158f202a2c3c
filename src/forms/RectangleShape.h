#pragma once

#include <QColor>
#include <QWidget>

// A VB rectangle shape: a one-pixel outline along the control's edges, with
// nothing inside. Like VB's shapes it takes no clicks: they reach whatever
// lies under it.
class RectangleShape : public QWidget {
    Q_OBJECT

public:
    explicit RectangleShape(QWidget* parent = nullptr);

    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor borderColor_ = Qt::black;
};
