#include "platform/SoundLibraryMessages.h"

// Elsewhere FluidSynth plays through libraries that do not print.
void SoundLibraryMessages::drop() {}
