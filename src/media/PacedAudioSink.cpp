/*
 * Calls render from a thread of its own at the pace a sound device would, scaled by a speed
 * factor, and discards the samples. stop wakes that thread from its wait and joins it.
 */
#include "media/PacedAudioSink.h"

#include <chrono>
#include <vector>

namespace {
constexpr int kBlockFrames = 512;
}

PacedAudioSink::PacedAudioSink(double speed) : speed_(speed) {}

PacedAudioSink::~PacedAudioSink() {
    stop();
}

bool PacedAudioSink::start(int sampleRate, Render render) {
    if (thread_.joinable() || sampleRate <= 0 || speed_ <= 0) {
        return false;
    }
    stopping_ = false;
    thread_ =
        std::thread([this, sampleRate, render = std::move(render)] { run(sampleRate, render); });
    return true;
}

void PacedAudioSink::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PacedAudioSink::run(int sampleRate, const Render& render) {
    using Clock = std::chrono::steady_clock;
    std::vector<float> left(kBlockFrames);
    std::vector<float> right(kBlockFrames);
    const auto begin = Clock::now();
    // At 44100 samples per second and speed 1, a block lasts 512 / 44100 s, about 11.6 ms; at
    // speed 2, half that.
    const double secondsPerBlock = kBlockFrames / (sampleRate * speed_);
    for (long long block = 1;; ++block) {
        render(left.data(), right.data(), kBlockFrames);
        // Due times count from the beginning, not from the previous block, so small delays do not
        // add up.
        const auto due =
            begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(block) * secondsPerBlock));
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) {
            return;
        }
    }
}
