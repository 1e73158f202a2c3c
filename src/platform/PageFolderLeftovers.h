#pragma once

#include <QString>

// Temporary files of the page folder. A page being downloaded is written
// under a name of its own beside the page's, which it takes once whole; a
// bookmark or the settings likewise. Their writer claims them (see
// RegularFile::claim) while it writes: a run killed meanwhile leaves an
// unclaimed file behind, which the next start removes. Another reader may run
// on the same folder at the same time, seen from its own process ids or none
// (a sandbox, a container, another machine): its files are claimed.
namespace PageFolderLeftovers {

// A name for a page being written to `pagePath`:
// "PAGE.~paginora-PID-XXXXXX.part", the writing process's id in it (which
// says whose it was, and decides nothing) and six random letters and digits
// in place of the Xs.
QString temporaryName(const QString& pagePath);

// A name for the new text of a bookmark or of the settings at `path`:
// "NAME.XXXXXX", six random letters and digits in place of the Xs.
QString replacementName(const QString& path);

// Removes from `folder` the temporary files named as above that no one
// claims. Anything else stays.
void remove(const QString& folder);

}  // namespace PageFolderLeftovers
