#pragma once

#include <QProcess>

#include <sys/types.h>
#include <unistd.h>
#include <csignal>

// A helper program and whatever it starts, as one process group of its own:
// ending the group ends them all, where QProcess::kill() ends only the
// program it started (a `flock ... sh -c 'exec sleep'` leaves its sleep).
namespace ProcessGroup {

// Before start(): the program leads a process group of its own.
inline void own(QProcess& process) {
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends every process of the group `process` leads, and waits for its own.
inline void end(QProcess& process) {
    const qint64 leader = process.processId();
    if (leader > 0) {
        ::kill(-static_cast<pid_t>(leader), SIGKILL);
    }
    process.waitForFinished();
}

}  // namespace ProcessGroup
