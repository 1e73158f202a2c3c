#pragma once

#include "media/AudioSink.h"

#include <memory>

// The system's sound output, through FluidSynth's audio drivers: PulseAudio
// (which PipeWire also serves), else ALSA. JACK is left out: it may try to
// start a sound server of its own.
class DeviceAudioSink : public AudioSink {
public:
    DeviceAudioSink();
    ~DeviceAudioSink() override;

    bool start(int sampleRate, Render render) override;
    void stop() override;

private:
    struct Driver;
    std::unique_ptr<Driver> driver_;
};
