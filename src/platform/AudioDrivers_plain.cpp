/*
 * Offers a single null name, which leaves the choice to FluidSynth.
 */
#include "platform/AudioDrivers.h"

namespace {

constexpr const char* kDrivers[] = {nullptr};

}  // namespace

std::span<const char* const> AudioDrivers::forTheSoundDevice() {
    return kDrivers;
}
