#pragma once

// The libraries under FluidSynth that print on their own: the ALSA library's
// error reports and the GLib messages of the DLS loader (libinstpatch, which
// FluidSynth asks about a broken soundfont).
namespace SoundLibraryMessages {

// Drops their messages instead of printing them on stderr. Call once.
void drop();

}  // namespace SoundLibraryMessages
