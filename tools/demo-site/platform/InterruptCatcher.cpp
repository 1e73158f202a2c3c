#include "platform/InterruptCatcher.h"

#include <csignal>

namespace {

std::atomic<bool> interruptedFlag = false;

}  // namespace

void InterruptCatcher::onInterrupt(int signal) {
    if (interruptedFlag.exchange(true)) {
        // The second one: the user does not wait for the clean-up.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

const std::atomic<bool>* InterruptCatcher::interrupted() {
    return &interruptedFlag;
}
