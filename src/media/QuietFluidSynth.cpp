#include "media/QuietFluidSynth.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <glib.h>

#include <mutex>

namespace {

void dropLogMessage(int, const char*, void*) {}

// ALSA's error handler is variadic; the messages are dropped unread.
void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

void dropGLibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void silenceFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, dropLogMessage, nullptr);
        }
        snd_lib_error_set_handler(dropAlsaError);
        // libinstpatch logs without a domain of its own; GLib's and the
        // toolkit's domains are left alone.
        g_log_set_handler(
            nullptr,
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            dropGLibMessage, nullptr);
    });
}
