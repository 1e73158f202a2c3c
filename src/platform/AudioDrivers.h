#pragma once

#include <span>

// FluidSynth's audio drivers that reach the system's sound device.
namespace AudioDrivers {

// The drivers in the order they are tried; a null name stands for the one
// FluidSynth was built to use by default.
std::span<const char* const> forTheSoundDevice();

}  // namespace AudioDrivers
