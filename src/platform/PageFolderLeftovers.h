#pragma once

#include <QString>
#include <chrono>

// Temporary page files. A page being downloaded is written under a name of
// its own beside the page's, which it takes once whole. A run killed meanwhile
// leaves that file behind; the next start removes it. Another reader may run
// on the same folder at the same time: its files are not leftovers.
namespace PageFolderLeftovers {

// A name for a page being written to `pagePath`:
// "PAGE.~paginora-PID-XXXXXX.part", the writing process's id in it and six
// random letters and digits in place of the Xs.
QString temporaryName(const QString& pagePath);

// Removes from `folder` the temporary page files named as above whose writer
// no longer runs, or that have not changed for longer than `longestSilence`
// (no running download is silent that long: a process id taken over by
// another program, a system that cannot tell). Anything else stays.
void remove(const QString& folder, std::chrono::seconds longestSilence);

// Whether the process `pid` may still run; true when that cannot be told.
bool processMayRun(qint64 pid);

}  // namespace PageFolderLeftovers
