#pragma once

#include "forms/BusyState.h"

#include <QObject>
#include <functional>

// Runs `action` inside the next busy time (a download awaited), as it begins.
class InsideTheWait {
public:
    explicit InsideTheWait(std::function<void()> action) {
        connection_ = QObject::connect(&BusyState::instance(), &BusyState::began, [this, action] {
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
