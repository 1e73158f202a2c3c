#pragma once

#include <QTimer>
#include <functional>

// Runs `action` once, as soon as `condition` holds: as a user acts on what
// they see, whatever the program is doing meanwhile (a download it waits for
// included). The condition is looked at every few milliseconds by a timer
// that belongs to no window.
class OnceItHolds {
public:
    OnceItHolds(std::function<bool()> condition, std::function<void()> action)
        : condition_(std::move(condition)), action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(kEveryMs);
    }
    OnceItHolds(const OnceItHolds&) = delete;
    OnceItHolds& operator=(const OnceItHolds&) = delete;

    bool ran() const { return ran_; }

private:
    static constexpr int kEveryMs = 5;

    void look() {
        if (!condition_()) {
            return;
        }
        timer_.stop();
        ran_ = true;
        action_();
    }

    std::function<bool()> condition_;
    std::function<void()> action_;
    QTimer timer_;
    bool ran_ = false;
};
