#pragma once

// The tune must never print. FluidSynth's own log and the messages of the
// libraries under it (platform/SoundLibraryMessages.h) all go to stderr
// unless they are given somewhere else to go. Idempotent and safe from any
// thread.
void silenceFluidSynth();
