/*
 * Routes FluidSynth's log levels to a handler that does nothing.
 */
#include "media/QuietFluidSynth.h"

#include "platform/SoundLibraryMessages.h"

#include <fluidsynth.h>

#include <mutex>

namespace {

void dropLogMessage(int, const char*, void*) {}

}  // namespace

void silenceFluidSynth() {
    static std::once_flag once;
    // A second thread arriving here waits until the first has installed the handlers.
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, dropLogMessage, nullptr);
        }
        SoundLibraryMessages::drop();
    });
}
