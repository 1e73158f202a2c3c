#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Pieces for driving the real program as a person would: an X server of its
// own, the demo publisher site, the program, and xdotool for mouse and keys.

// An Xvfb server on a free display number; stopped when destroyed.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    bool start(QString* error);
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// The demo publisher site on a free port of 127.0.0.1, logging every request.
class DemoSite {
public:
    DemoSite();
    ~DemoSite();
    bool start(const QStringList& extraArguments, QString* error);
    void stop();
    QString base() const;
    // Every request so far, one "METHOD PATH" line each.
    QStringList requests() const;
    // Requests whose path starts with `prefix`, paths only.
    QStringList paths(const QString& prefix) const;

private:
    QProcess process_;
    QTemporaryDir logDir_;
    int port_ = 0;
};

// A page folder with a `paginora.ini` pointing at a site.
class PageFolder {
public:
    explicit PageFolder(const QString& siteBase, double timeoutSeconds = 5);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// The real `paginora` binary on a display, in a page folder.
class Program {
public:
    Program();
    ~Program();
    bool start(const QString& display, const QString& pageFolder);
    bool waitForExit(int ms);
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    qint64 pid() const { return process_.processId(); }
    QByteArray standardError() { return process_.readAllStandardError(); }
    void kill();

private:
    QProcess process_;
};

// One visible top-level window of a process.
struct XWindow {
    QString id;
    QString title;
    QRect geometry;  // screen position and client size in pixels
};

// xdotool and ImageMagick on one display.
class Desktop {
public:
    explicit Desktop(const QString& display) : display_(display) {}

    QList<XWindow> windows(qint64 pid) const;
    // Waits until a visible window of `pid` satisfies `match`; empty id on timeout.
    XWindow waitForWindow(qint64 pid, const std::function<bool(const XWindow&)>& match,
                          int ms = 15000) const;
    bool waitUntilGone(qint64 pid, const QString& windowId, int ms = 15000) const;

    // Clicks at a point inside a window's client area.
    void click(const XWindow& window, QPoint point) const;
    // Gives the window the keyboard focus and types `keys` (xdotool key names).
    void key(const XWindow& window, const QString& keys) const;
    bool screenshot(const QString& path) const;

private:
    QString run(const QStringList& arguments) const;
    QString display_;
};

// Waits, processing nothing, until `condition` holds or `ms` pass.
bool waitFor(const std::function<bool()>& condition, int ms);
