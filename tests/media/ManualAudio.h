#pragma once

#include "media/AudioSink.h"
#include "media/TunePlayer.h"

#include <QtGlobal>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Stands in for the sound device while it lives: every tune opened meanwhile
// sends its samples here, and nothing is rendered until pull() asks for it, on
// the caller's thread. So a test decides exactly how far a tune gets.
class ManualAudio {
public:
    ManualAudio() : previous_(TunePlayer::setSinkFactory(factory())) {}
    ~ManualAudio() { TunePlayer::setSinkFactory(previous_); }
    ManualAudio(const ManualAudio&) = delete;
    ManualAudio& operator=(const ManualAudio&) = delete;

    // Renders `ms` milliseconds through the sink that is running and returns
    // their root mean square; nothing when no sink runs.
    std::optional<double> pull(int ms) {
        const std::lock_guard lock(state_->mutex);
        if (!state_->render) {
            return std::nullopt;
        }
        constexpr int kBlock = 512;
        std::vector<float> left(kBlock);
        std::vector<float> right(kBlock);
        double sumOfSquares = 0;
        qint64 samples = 0;
        for (qint64 remaining = qint64{state_->sampleRate} * ms / 1000; remaining > 0;
             remaining -= kBlock) {
            state_->render(left.data(), right.data(), kBlock);
            for (int i = 0; i < kBlock; ++i) {
                sumOfSquares += double{left[i]} * left[i] + double{right[i]} * right[i];
            }
            samples += 2 * kBlock;
        }
        state_->sumOfSquares += sumOfSquares;
        state_->samples += samples;
        return samples ? std::sqrt(sumOfSquares / static_cast<double>(samples)) : 0.0;
    }

    // Sinks started and stopped so far.
    int starts() const {
        const std::lock_guard lock(state_->mutex);
        return state_->starts;
    }
    int stops() const {
        const std::lock_guard lock(state_->mutex);
        return state_->stops;
    }
    // Root mean square of every sample pulled so far.
    double rms() const {
        const std::lock_guard lock(state_->mutex);
        const State& s = *state_;
        return s.samples ? std::sqrt(s.sumOfSquares / static_cast<double>(s.samples)) : 0.0;
    }

private:
    struct State {
        mutable std::mutex mutex;
        AudioSink::Render render;
        int sampleRate = 0;
        int starts = 0;
        int stops = 0;
        double sumOfSquares = 0;
        qint64 samples = 0;
    };

    class Sink : public AudioSink {
    public:
        explicit Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~Sink() override { stop(); }
        bool start(int sampleRate, Render render) override {
            const std::lock_guard lock(state_->mutex);
            state_->render = std::move(render);
            state_->sampleRate = sampleRate;
            ++state_->starts;
            running_ = true;
            return true;
        }
        void stop() override {
            const std::lock_guard lock(state_->mutex);
            if (running_) {
                state_->render = nullptr;
                ++state_->stops;
                running_ = false;
            }
        }

    private:
        std::shared_ptr<State> state_;
        bool running_ = false;
    };

    AudioSinkFactory factory() const {
        return [state = state_] { return std::make_unique<Sink>(state); };
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    AudioSinkFactory previous_;
};
