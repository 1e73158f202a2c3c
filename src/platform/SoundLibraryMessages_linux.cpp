#include "platform/SoundLibraryMessages.h"

#include <alsa/asoundlib.h>
#include <glib.h>

namespace {

// ALSA's error handler is variadic; the messages are dropped unread.
void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

void dropGLibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void SoundLibraryMessages::drop() {
    snd_lib_error_set_handler(dropAlsaError);
    // libinstpatch logs without a domain of its own; GLib's and the toolkit's
    // domains are left alone.
    g_log_set_handler(
        nullptr,
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        dropGLibMessage, nullptr);
}
