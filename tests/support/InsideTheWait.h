#pragma once

#include "net/DownloadWait.h"

#include <QObject>
#include <functional>

// Runs `action` inside the next download's wait, when it begins.
class InsideTheWait {
public:
    explicit InsideTheWait(std::function<void()> action) {
        connection_ =
            QObject::connect(DownloadWait::announcer(), &DownloadWait::began, [this, action] {
                QObject::disconnect(connection_);
                action();
            });
    }
    ~InsideTheWait() { QObject::disconnect(connection_); }
    InsideTheWait(const InsideTheWait&) = delete;
    InsideTheWait& operator=(const InsideTheWait&) = delete;

private:
    QMetaObject::Connection connection_;
};
