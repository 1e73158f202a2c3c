#pragma once

#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Pieces for driving the real program as a person would: an X server of its
// own, the demo publisher site, the program, and xdotool for mouse and keys.
//
// Nothing here sleeps for a fixed time and hopes: every step waits for what it
// needs to see (a window mapped at its final size, the keyboard focus, a
// window name, a line in the site's log), polling until a generous limit.

// How long a step may take before the test gives up on it. Generous, because
// CI runs the suite on two busy cores, and under the sanitizers.
inline constexpr int kStepMs = 30000;

// Waits, processing nothing, until `condition` holds or `ms` pass.
bool waitFor(const std::function<bool()>& condition, int ms = kStepMs);

// The window manager the end-to-end tests run under, from the environment
// variable PAGINORA_E2E_WINDOW_MANAGER ("openbox", or "mutter" for GNOME's);
// empty for a bare X server. CTest runs the end-to-end tests each way.
QString windowManagerToRun();

// The X server's screen, from PAGINORA_E2E_SCREEN ("3840x2160"); 1280 × 1024
// when unset.
QString screenToRun();

// The device-pixel ratio the program runs at: QT_SCALE_FACTOR, which it
// inherits from the test; 1 when unset.
double programRatio();

// An Xvfb server on a free display number, under the window manager that
// windowManagerToRun() names, if any; stopped when destroyed.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    // Returns once the window manager, if any, manages the windows mapped from
    // then on.
    bool start(QString* error);
    QString name() const { return name_; }
    bool hasWindowManager() const { return !windowManager_.program().isEmpty(); }

private:
    bool startWindowManager(const QString& name, QString* error);

    QProcess server_;
    QProcess windowManager_;
    QTemporaryDir windowManagerHome_;
    QString name_;
};

// A Wayland session as GNOME starts one: mutter as the compositor (headless,
// one virtual monitor of 1280 × 1024) with Xwayland for X11 programs; stopped
// when destroyed.
class WaylandSession {
public:
    WaylandSession();
    ~WaylandSession();
    bool start(QString* error);
    // Xwayland's X display, and the authority file that opens it.
    QString display() const { return environment_.value(QStringLiteral("DISPLAY")); }
    QString xAuthority() const { return environment_.value(QStringLiteral("XAUTHORITY")); }
    // What a desktop gives the programs it starts: WAYLAND_DISPLAY, DISPLAY,
    // XAUTHORITY, XDG_RUNTIME_DIR and XDG_SESSION_TYPE=wayland.
    const QProcessEnvironment& environment() const { return environment_; }

private:
    QProcess compositor_;
    QTemporaryDir runtimeDir_;
    QProcessEnvironment environment_;
};

// The demo publisher site on a free port of 127.0.0.1, logging every request.
class DemoSite {
public:
    DemoSite();
    ~DemoSite();
    // `extraArguments`: e.g. {"--fault", "large=1000000,pages=5"}.
    bool start(const QStringList& extraArguments, QString* error);
    void stop();
    QString base() const;
    // Every request so far, one "METHOD TARGET" line each, the target as it came
    // over the wire ("GET /scr/primi/NebbiaaTrieste%200.jpg").
    QStringList requests() const;
    // Forgets the requests so far.
    void clearRequests();

private:
    QProcess process_;
    QTemporaryDir logDir_;
    int port_ = 0;
};

// A desktop panel along one edge of the screen ("left", "top", …) that
// reserves a strip `thickness` pixels wide, as a task bar or a dock does;
// gone when destroyed.
class DockPanel {
public:
    DockPanel();
    ~DockPanel();
    // Returns once the panel is mapped.
    bool start(const QString& display, const QString& side, int thickness, QString* error);

private:
    QProcess process_;
};

// A page folder with the installation's default `paginora.ini`, pointed at a
// site and with a request timeout of its own.
class PageFolder {
public:
    explicit PageFolder(const QString& siteBase, double timeoutSeconds = 10);
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const;
    bool write(const QString& name, const QByteArray& bytes) const;
    bool exists(const QString& name) const;
    void setSite(const QString& siteBase, double timeoutSeconds = 10) const;
    // The names of the files in the folder, sorted.
    QStringList files() const;

private:
    QTemporaryDir dir_;
};

// The real `paginora` binary on a display, in a page folder.
class Program {
public:
    Program();
    ~Program();
    bool start(const QString& display, const QString& pageFolder);
    // As a desktop session starts it: its environment, and no platform chosen.
    bool startInSession(const QProcessEnvironment& session, const QString& pageFolder);
    bool waitForExit(int ms = kStepMs);
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    qint64 pid() const { return process_.processId(); }
    // Everything the program wrote to stderr so far.
    QByteArray standardError();
    // The files under `folder` that the program holds open for writing,
    // as the kernel names them (an unnamed temporary file ends in " (deleted)").
    QStringList filesOpenForWriting(const QString& folder) const;
    // How the process stands, for a failure's message: how it ended or where
    // its threads wait, and what it said on stderr.
    QString state();
    // SIGSTOP: the program frozen where it is.
    void freeze();
    // SIGKILL, then waits for the end.
    void kill();

private:
    QProcess process_;
    QTemporaryDir runtimeDir_;  // XDG_RUNTIME_DIR, so that Qt has nothing to say
    QByteArray standardError_;
};

// One visible top-level window of a process.
struct XWindow {
    QString id;
    QString title;
    QRect geometry;  // screen position and client size in pixels

    bool isValid() const { return !id.isEmpty(); }
};

// xdotool, xprop, xwininfo and ImageMagick on one display, bare or under a
// window manager.
class Desktop {
public:
    explicit Desktop(const QString& display) : display_(display) {}

    // Whether a window manager manages this display (it has announced itself
    // on the root window).
    bool managed() const;
    QSize screenSize() const;

    // The visible windows of `pid`, popups and tooltips left out.
    QList<XWindow> windows(qint64 pid) const;
    // Waits until a visible window of `pid` satisfies `match` and keeps the same
    // geometry over two looks (a window is moved and sized as it opens);
    // an invalid window on timeout.
    XWindow waitForWindow(qint64 pid, const std::function<bool(const XWindow&)>& match,
                          int ms = kStepMs) const;
    bool waitUntilGone(qint64 pid, const QString& windowId, int ms = kStepMs) const;
    QString windowName(const QString& windowId) const;
    // Waits until the window's name is `name`; the name last seen otherwise.
    QString waitForName(const XWindow& window, const QString& name, int ms = kStepMs) const;

    // Moves the pointer to a point of a window's client area and clicks there.
    void click(const XWindow& window, QPoint point) const;
    // Gives the window the keyboard focus, and makes sure it has it, then types
    // `keys` (xdotool key names: "Next", "alt+m", "Return").
    bool key(const XWindow& window, const QString& keys) const;
    // Types `keys` to whichever window has the keyboard focus.
    void typeToFocus(const QString& keys) const;
    // The top-level window that has the keyboard focus; empty when none has.
    QString focusedWindow() const;
    // The window the window manager calls active (_NET_ACTIVE_WINDOW); on a
    // bare server, the one with the keyboard focus.
    QString activeWindow() const;
    // The user brings a window to the front, as a task bar does: activated
    // under a window manager, raised and given the focus on a bare server.
    bool bringForward(const XWindow& window) const;
    // The user drags the window's corner until its client area is `size`.
    bool resize(const XWindow& window, const QSize& size) const;
    // The user maximises the window: its maximise button, through the window
    // manager. False on a bare server, which has none.
    bool maximise(const XWindow& window) const;
    // The window manager's own full-screen request (_NET_WM_STATE_FULLSCREEN
    // added or removed, as its window menu does). False on a bare server.
    bool requestFullScreen(const XWindow& window, bool on) const;
    // The part of the screen that panels leave free (_NET_WORKAREA of the
    // first desktop); empty on a bare server.
    QRect workArea() const;

    // The frame the window manager put around the window (_NET_FRAME_EXTENTS);
    // none on a bare server.
    QMargins frame(const XWindow& window) const;
    // The window's rectangle on the screen, frame included.
    QRect outerGeometry(const XWindow& window) const;
    // The atoms of the window's _NET_WM_STATE ("_NET_WM_STATE_SKIP_TASKBAR").
    QStringList states(const XWindow& window) const;
    // The values of a property of a window ("root" for the root window) as
    // xprop prints them, split at the commas; empty when it is not set.
    QStringList property(const QString& windowId, const QString& name) const;
    // The top-level windows from bottom to top: the window manager's stacking
    // list, or on a bare server the server's own order.
    QStringList stacking() const;
    // Whether `upper` is stacked above `lower`.
    bool isAbove(const XWindow& upper, const XWindow& lower) const;
    // The close box: the window manager's close (Alt+F4), which sends the
    // window WM_DELETE_WINDOW. False on a bare server, which has no close box.
    bool closeBox(const XWindow& window) const;

    // The whole screen into `path` (PNG), once two looks in a row agree (the
    // window has painted); beside it `path`.geometry holds the window's place on
    // the screen as WxH+X+Y, for cropping it out.
    bool screenshot(const QString& path, const XWindow& window) const;
    // The window's client area as it shows on the screen, once two looks in a
    // row agree; a null image when the screen could not be read.
    QImage clientImage(const XWindow& window) const;

private:
    bool focus(const XWindow& window) const;
    QString runTool(const QString& tool, const QStringList& arguments,
                    bool* succeeded = nullptr) const;
    bool captureScreen(const QString& path) const;
    QImage settledScreen() const;
    bool exists(const QString& windowId) const;
    QString run(const QStringList& arguments, bool* succeeded = nullptr) const;
    QString display_;
};

// The centre of a control given in twips at its form's design client size,
// scaled to the client size the window actually has (the forms keep their
// controls in proportion).
QPoint designPoint(const QRectF& controlTwips, const QSizeF& designClientTwips,
                   const QSize& clientPixels);
