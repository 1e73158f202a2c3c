#pragma once

#include "media/AudioSink.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// A sink without a device: pulls samples at `speed` times real time and throws
// them away, so a tune runs its course in silence just as if it were heard.
class PacedAudioSink : public AudioSink {
public:
    explicit PacedAudioSink(double speed = 1.0);
    ~PacedAudioSink() override;

    bool start(int sampleRate, Render render) override;
    void stop() override;

private:
    void run(int sampleRate, const Render& render);

    double speed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
