#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The page folder moved onto a small file system of its own, for the faults
// only a file system shows (full, read-only, a file that is a mount point).
// The mounts live in this process's own mount namespace, so nothing is left
// behind if the test dies. Mounting needs the right to do so (root): where
// it is refused, `why` says what refused it, and the test skips.
class PageFolderMount {
public:
    // Empty when mounting is not allowed here. `folder`: the page folder when
    // not given.
    static std::unique_ptr<PageFolderMount> create(QString* why, const QString& folder = {});
    // Makes `folder` one no file can be written in, whoever runs the test: for
    // root a read-only file system of its own, returned (it lasts as long as
    // the mount does); for anyone else the write permission is taken away and
    // nothing returned. `why` is set when it cannot be arranged.
    static std::unique_ptr<PageFolderMount> readOnlyFolder(const QString& folder, QString* why);
    ~PageFolderMount();
    PageFolderMount(const PageFolderMount&) = delete;
    PageFolderMount& operator=(const PageFolderMount&) = delete;

    bool setReadOnly(bool readOnly);

    // Fills the file system to its last block.
    bool fill();
    void unfill();
    static QString fillerName();

    // Mounts the file at `path` on itself: it can be written but not deleted
    // nor replaced until unpinned.
    bool pin(const QString& path);
    void unpin(const QString& path);

private:
    explicit PageFolderMount(const QString& folder);
    bool mountWithTheFolderFiles(QString* why);
    QString fillerPath() const;

    QByteArray path_;
};
