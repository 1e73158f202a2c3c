#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class FolderHold;

// The hidden folder an export is written in, beside its final place
// (".NAME.export-XXXXXX" for the target NAME), until it is complete.
//
// The folder holds a marker file that only this class writes (taken out again
// just before the folder is put in place), and while an export runs it holds
// a lock on its folder; the lock dies with the process. So the folder of a run
// that was killed is told from one still being written: the next export into
// the same place removes the first kind and leaves the second alone, naming
// both. Nothing else is ever removed: not a folder without the marker (a
// user's own, named alike), not a folder of another name, not a symbolic link,
// not another user's folder.
class TemporaryExport {
public:
    // Makes the folder for an export into `target` (an absolute, clean path).
    explicit TemporaryExport(const QString& target);
    // Removes the folder, unless it was put in place.
    ~TemporaryExport();
    TemporaryExport(const TemporaryExport&) = delete;
    TemporaryExport& operator=(const TemporaryExport&) = delete;

    // False when the folder could not be made and locked.
    bool isValid() const;
    QString path() const;

    // Flushes every file and folder in it to the disk, then renames it into
    // place as the target (an empty folder there is replaced) and flushes the
    // rename too. False, with *error saying why, when any step fails.
    bool commit(QString* error);

    // What earlier runs left beside `target`: the folders of killed runs are
    // removed, those of runs still going left alone. One line for the user
    // about each.
    static QStringList sweepLeftovers(const QString& target);

    // The marker file's name in the folder, and all it holds.
    static constexpr const char* kMarkerName = ".paginora-site-export";
    static constexpr const char* kMarkerText = "a temporary export of paginora-site\n";


private:
    QString target_;
    QString path_;
    std::unique_ptr<FolderHold> hold_;
    bool committed_ = false;
};
