#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// A message box as the user saw it.
struct SeenMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Message boxes as the user saw them while it lives, each answered with OK
// once it is shown, as a user would.
class AnsweredMessageBoxes : public QObject {
public:
    AnsweredMessageBoxes() { qApp->installEventFilter(this); }
    QList<SeenMessage> seen;

    // Each box as "title: text".
    QStringList lines() const {
        QStringList lines;
        for (const SeenMessage& message : seen) {
            lines << message.title + QStringLiteral(": ") + message.text;
        }
        return lines;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            seen << SeenMessage{box->windowTitle(), box->text(), box->icon(),
                                box->standardButtons()};
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
        return false;
    }
};
