#include "platform/InterruptCatcher.h"

#include <csignal>

// The signals standard C++ names. Where a handler lasts for one signal only,
// the second interrupt meets the default and ends the program all the same.
void InterruptCatcher::install() {
    for (const int signal : {SIGINT, SIGTERM}) {
        if (std::signal(signal, onInterrupt) == SIG_IGN) {
            std::signal(signal, SIG_IGN);
        }
    }
}
