#pragma once

#include <atomic>

// Ctrl+C, a kill or a hang-up during an export: the first one asks the export
// to stop and clean up after itself (the flag turns true); a second one ends
// the program at once, as that signal would have without the catcher. A
// signal that was ignored when the program started (nohup, a shell's
// background job) stays ignored.
class InterruptCatcher {
public:
    static void install();
    // True once the first interrupt has come.
    static const std::atomic<bool>* interrupted();

private:
    // What an interrupt does, once installed for its signal.
    static void onInterrupt(int signal);
};
