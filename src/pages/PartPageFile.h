#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

// A page being downloaded: written under a name of its own beside the page,
// made when the first bytes arrive with the permissions any new file of the
// user gets, and given the page's name once whole. Removed when it never
// became the page. Nothing is flushed: the page folder is a cache.
class PartPageFile {
public:
    explicit PartPageFile(QString pagePath);
    ~PartPageFile();
    PartPageFile(const PartPageFile&) = delete;
    PartPageFile& operator=(const PartPageFile&) = delete;

    // Appends `piece`, making the file first; false when it cannot.
    bool write(QByteArrayView piece);
    // Closes the file and renames it over the page. False when an error shows
    // only now (a quota, a network file system) or the rename fails.
    bool replacePage();
    // Why writing the file first failed; empty while nothing has.
    QString errorString() const { return error_; }

private:
    bool open();
    bool fail(const QString& why);

    const QString pagePath_;
    QFile file_;
    QString error_;
    bool replaced_ = false;
};
