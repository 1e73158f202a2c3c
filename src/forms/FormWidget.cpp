/*
 * Turns Qt's window events into calls on the Form, which decides what they mean. Key presses reach
 * the form's preview either directly or through the event filter on child widgets, and go on to
 * Qt's usual handling only if the form does not take them.
 */
#include "forms/FormWidget.h"

#include "forms/Form.h"

#include <QCloseEvent>
#include <QKeyEvent>

FormWidget::FormWidget(Form& form) : form_(form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FormWidget::previewKeysOfChildren() {
    // Covers only the descendants that exist now; widgets added later need another call.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void FormWidget::resizeClient(int width, int height) {
    const QSize before = size();
    resize(width, height);
    // A visible window reports the change through resizeEvent, so calling here too would run
    // Form_Resize twice. An unchanged size reports nothing.
    if (!isVisible() && size() != before) {
        form_.Form_Resize();
    }
}

// A window manager frames a window after it is mapped, and moves the client
// area into the frame then.
bool FormWidget::event(QEvent* event) {
    // The base class runs first, so on a resize Form_Resize has finished before the outer geometry
    // is held.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            form_.holdOuterGeometry();
            break;
        default:
            break;
    }
    return handled;
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // Ignoring the event stops Qt from hiding the window itself; closing is left to unload().
    event->ignore();
    form_.unload();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    form_.Form_Resize();
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
    if (!form_.previewKeyPress(event)) {
        QWidget::keyPressEvent(event);
    }
}

bool FormWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        form_.previewKeyPress(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
