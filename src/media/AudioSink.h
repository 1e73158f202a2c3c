#pragma once

#include <functional>
#include <memory>

// Where the synthesizer's samples go: a sound device, or a stand-in that uses
// them up without one. From start() until stop() a sink pulls blocks of stereo
// samples through `render`, on a thread of its own.
class AudioSink {
public:
    using Render = std::function<void(float* left, float* right, int frames)>;

    virtual ~AudioSink() = default;

    // Starts pulling; false when the output cannot be opened.
    virtual bool start(int sampleRate, Render render) = 0;
    // Returns once `render` is no longer called.
    virtual void stop() = 0;
};

// Makes the sink for each tune that is opened.
using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;
