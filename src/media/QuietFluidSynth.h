#pragma once

// The tune must never print. FluidSynth's own log, the ALSA library's error
// reports and the GLib messages of the DLS loader (libinstpatch, which
// FluidSynth also asks about a broken soundfont) all go to stderr unless they
// are given somewhere else to go. Idempotent and safe from any thread.
void silenceFluidSynth();
