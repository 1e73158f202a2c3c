#pragma once

#include <QObject>

class QWidget;

// Raises clicked() when the left button is pressed and released over the same
// widget, as VB raises Click. The press is used up, so it does not also reach
// the widget's parent.
class ClickFilter : public QObject {
    Q_OBJECT

public:
    explicit ClickFilter(QWidget* watched);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* watched_;
    bool pressed_ = false;
};
