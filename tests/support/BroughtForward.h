#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

// Puts a window in front as the user's click on it would, and waits until it
// is the active window.
inline bool putInFront(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Watches a window that is not in front: afterwards it was brought forward
// when it was raised (every QWidget::raise() announces itself with a
// z-order change) and made the active window.
class BroughtForward : public QObject {
public:
    explicit BroughtForward(QWidget* window) : window_(window) { window->installEventFilter(this); }

    // Empty when the window came forward, else what it lacked.
    QString lacking() {
        if (!window_) {
            return QStringLiteral("the window is gone");
        }
        if (raises_ == 0) {
            return QStringLiteral("the window was not raised");
        }
        if (!QTest::qWaitForWindowActive(window_.data(), 1000)) {
            return QStringLiteral("the window is not active; in front: ") +
                   (QApplication::activeWindow() ? QApplication::activeWindow()->objectName()
                                                 : QStringLiteral("none"));
        }
        return {};
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        raises_ += event->type() == QEvent::ZOrderChange;
        return false;
    }

private:
    QPointer<QWidget> window_;
    int raises_ = 0;
};
