/*
 * Opens the first sound driver that works from a list of names and lets it pull samples through
 * the caller's render function. One Driver object holds the function, the settings and the output
 * together, so dropping it stops the sound.
 */
#include "media/DeviceAudioSink.h"

#include "media/QuietFluidSynth.h"
#include "platform/AudioDrivers.h"

#include <fluidsynth.h>

struct DeviceAudioSink::Driver {
    Render render;
    fluid_settings_t* settings = nullptr;
    fluid_audio_driver_t* output = nullptr;

    // The output goes first: it was made from the settings, and until it is deleted its thread may
    // still call pull, which uses render.
    ~Driver() {
        if (output) {
            delete_fluid_audio_driver(output);
        }
        if (settings) {
            delete_fluid_settings(settings);
        }
    }

    // The drivers hand over zeroed stereo buffers; effects are mixed in.
    static int pull(void* data, int len, int, float*[], int nout, float* out[]) {
        if (nout >= 2) {
            static_cast<Driver*>(data)->render(out[0], out[1], len);
        }
        return FLUID_OK;
    }
};

DeviceAudioSink::DeviceAudioSink() = default;

DeviceAudioSink::~DeviceAudioSink() {
    stop();
}

bool DeviceAudioSink::start(int sampleRate, Render render) {
    if (driver_) {
        return false;
    }
    silenceFluidSynth();
    auto driver = std::make_unique<Driver>();
    driver->render = std::move(render);
    driver->settings = new_fluid_settings();
    if (!driver->settings) {
        return false;
    }
    fluid_settings_setnum(driver->settings, "synth.sample-rate", sampleRate);
    for (const char* name : AudioDrivers::forTheSoundDevice()) {
        // A null entry tries the settings as they stand, without naming a driver.
        if (name) {
            fluid_settings_setstr(driver->settings, "audio.driver", name);
        }
        // The output keeps this raw pointer; moving the unique_ptr below leaves the Driver at the
        // same address.
        driver->output = new_fluid_audio_driver2(driver->settings, &Driver::pull, driver.get());
        if (driver->output) {
            driver_ = std::move(driver);
            return true;
        }
    }
    return false;
}

void DeviceAudioSink::stop() {
    driver_.reset();
}
