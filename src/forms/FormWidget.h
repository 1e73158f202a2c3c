#pragma once

#include <QWidget>

class Form;

// The on-screen window of a Form: forwards resizing, key presses (key preview)
// and the close box to it, and tells it when its frame may have changed.
class FormWidget : public QWidget {
    Q_OBJECT

public:
    explicit FormWidget(Form& form);

    // Sends the key presses of every descendant through the form first.
    void previewKeysOfChildren();

    // Resizes the client area. A hidden window gets its resize event only when
    // it is shown; the form hears of every change at once all the same.
    void resizeClient(int width, int height);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form& form_;
};
