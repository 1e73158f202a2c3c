#include "platform/AudioDrivers.h"

namespace {

// The sound server where one runs, the device itself where none does.
constexpr const char* kDrivers[] = {"pulseaudio", "alsa"};

}  // namespace

std::span<const char* const> AudioDrivers::forTheSoundDevice() {
    return kDrivers;
}
