#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Runs a piece of work that might block for ever (an open on a FIFO, a read of
// a device) on a thread of its own, so that a test fails instead of hanging:
// nothing comes back when the work is not done by the deadline. A thread still
// blocked then is left to end with the process.
namespace HangGuard {

inline constexpr std::chrono::seconds kDeadline{30};

template <typename Result>
std::optional<Result> run(std::function<Result()> work,
                          std::chrono::milliseconds deadline = kDeadline) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)] {
        Result result = work();
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, deadline, [&] { return shared->result.has_value(); });
    return shared->result;
}

}  // namespace HangGuard
