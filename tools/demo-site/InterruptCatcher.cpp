/*
 * Turns the first interrupt signal into a flag that can be read through interrupted(), and lets a
 * second one end the process.
 */
#include "InterruptCatcher.h"

#include <csignal>

namespace {

std::atomic<bool> interruptedFlag = false;

void onInterrupt(int signal) {
    if (interruptedFlag.exchange(true)) {
        // The second one: the user does not wait for the clean-up.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace

void InterruptCatcher::install() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal that was already ignored, as SIGHUP is under nohup, stays ignored.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

const std::atomic<bool>* InterruptCatcher::interrupted() {
    return &interruptedFlag;
}
