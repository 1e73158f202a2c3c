/*
 * Runs the helpers an end-to-end test needs as child processes (an X server with an optional
 * window manager, a headless Wayland session, a demo site, a dock panel) and the program itself,
 * then drives and inspects the program from outside. Start calls collect a helper's first output
 * line and take from it what later steps need, such as a display number or a port, so a display
 * must have started before a program, panel or Desktop can use its name. Desktop holds little more
 * than that name: its queries and actions run command-line tools and parse what they print. Since
 * X answers late, most results are reached by polling through waitFor() rather than by one look.
 * Long-lived helpers are stopped by their destructors as whole process groups.
 */
#include "E2eHarness.h"

#include "app/Installation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <iterator>

#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// The pause between two looks in waitFor(). It is also the least time a window or a screen has to
// hold still before waitForWindow(), screenshot() or settledScreen() takes it as settled.
constexpr int kPollMs = 50;

// The environment of a helper process on `display`.
QProcessEnvironment environmentOn(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // With WAYLAND_DISPLAY left in place, a toolkit that prefers Wayland could open on the desktop
    // the tests are run from instead of on `display`.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// "WxH+X+Y", ImageMagick's form of a rectangle.
QString cropGeometry(const QRect& rect) {
    // A rectangle 640 wide and 480 high at (100, 50) gives "640x480+100+50".
    return QStringLiteral("%1x%2+%3+%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y());
}

// The access mode in /proc/PID/fdinfo/FD: "flags:" holds the open flags in octal.
bool openForWriting(const QString& fdinfoPath) {
    QFile info(fdinfoPath);
    if (!info.open(QIODevice::ReadOnly)) {
        // A descriptor may be closed between the listing of the folder and this read; it then
        // counts as not open for writing.
        return false;
    }
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("flags:")) {
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            // The low two bits are the access mode: 0100001 in octal gives 1 and is a writer,
            // 0100000 gives 0 and is a reader.
            return ok && (flags & 3) != 0;  // O_WRONLY or O_RDWR
        }
    }
    return false;
}

// A helper process dies with the test: a test that is killed (a timeout)
// leaves no X server, site or program behind. It leads a process group of its
// own, which is stopped with it: dbus-run-session leaves its bus and the
// compositor it started running when it is stopped alone.
void dieWithTheTest(QProcess& process) {
    // The modifier runs in the child between fork and exec, so it has to be set before start() and
    // may make only async-signal-safe calls. setpgid(0, 0) makes the group's id equal to the
    // child's pid, which is what stopProcess() relies on when it signals the negative pid.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

// A file that cannot be opened gives empty bytes, so a thread that ends while Program::state()
// lists it leaves a gap in the text instead of an error.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window id as xdotool prints it: decimal.
QString decimalId(const QString& hex) {
    // Base 16 takes the id with or without "0x": "0x1400003" and "1400003" both give "20971523".
    // Ids taken from xprop and xwininfo pass through here so that they can be compared as strings
    // with XWindow::id. Text that is no number gives an empty string.
    bool ok = false;
    const qulonglong id = hex.toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

bool groupHasEnded(pid_t group) {
    // Signal 0 delivers nothing and only asks whether the group can be signalled. ESRCH means that
    // no process of it is left; another error, such as a refused permission, counts as still
    // there.
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

// Stops a helper and every process of its group.
void stopProcess(QProcess& process) {
    // This makes a second stop harmless, as when DemoSite::stop() is followed by the destructor,
    // and covers a helper that was never started.
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    // The id is read before the wait, because processId() is 0 once the process has finished and
    // the group is still needed afterwards.
    const auto group = static_cast<pid_t>(process.processId());
    ::kill(-group, SIGTERM);
    // SIGTERM first gives the helper up to five seconds to clean up after itself; SIGKILL then
    // ends what ignored it.
    if (!process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        process.waitForFinished(5000);
    }
    // The end of the leader does not mean the end of its children, so the group gets its own five
    // seconds before what remains of it is killed.
    if (!waitFor([&] { return groupHasEnded(group); }, 5000)) {
        ::kill(-group, SIGKILL);
    }
}

}  // namespace

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tried before the clock is read, so it runs at least once even with `ms` 0,
    // and once more after the last pause. The time it takes itself counts too: a slow condition
    // can make the whole wait longer than `ms`.
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

double programRatio() {
    bool ok = false;
    const double ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // "1.5" gives 1.5; an unset variable, text that is no number, zero and negative values give
    // 1.0, so callers can multiply or divide by the result.
    return ok && ratio > 0 ? ratio : 1.0;
}

QString windowManagerToRun() {
    // An empty result means no window manager: VirtualDisplay::start() then leaves the display
    // bare, and Desktop takes its unmanaged paths.
    return qEnvironmentVariable("PAGINORA_E2E_WINDOW_MANAGER");
}

QString screenToRun() {
    // Width and height only: start() adds the colour depth, so "1280x1024" reaches Xvfb as
    // "1280x1024x24".
    return qEnvironmentVariable("PAGINORA_E2E_SCREEN", QStringLiteral("1280x1024"));
}

// ---- VirtualDisplay ----------------------------------------------------------

VirtualDisplay::VirtualDisplay() {
    dieWithTheTest(server_);
    dieWithTheTest(windowManager_);
}

VirtualDisplay::~VirtualDisplay() {
    // The window manager is a client of the server, so it goes first; the other way round it would
    // lose its connection while still running.
    stopProcess(windowManager_);
    stopProcess(server_);
}

// Xvfb picks a free display itself and names it once it takes connections;
// it does not reset when its last client leaves, which would refuse the next
// one for a moment (the program started again after the last one ended).
bool VirtualDisplay::start(QString* error) {
    server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
         QStringLiteral("-screen"), QStringLiteral("0"), screenToRun() + QStringLiteral("x24"),
         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(kStepMs)) {
        *error = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return false;
    }
    QByteArray output;
    // The number can arrive in pieces, "1" and then "2\n" for display 12, so reading goes on to
    // the line end. waitForReadyRead() returns false on a timeout or when the server ends, which
    // leaves the loop with an incomplete line for the check below.
    while (!output.contains('\n') && server_.waitForReadyRead(kStepMs)) {
        output += server_.readAllStandardOutput();
    }
    bool numbered = false;
    const int number = output.trimmed().toInt(&numbered);
    if (!numbered) {
        *error = QStringLiteral("Xvfb named no display: ") +
                 QString::fromUtf8(output + server_.readAllStandardError());
        return false;
    }
    // Set before the window manager starts, because startWindowManager() builds both its
    // environment and its Desktop from this name.
    name_ = QStringLiteral(":%1").arg(number);
    const QString windowManager = windowManagerToRun();
    return windowManager.isEmpty() || startWindowManager(windowManager, error);
}

// How each window manager is started on an X server of its own: its own
// session bus for mutter, as GNOME gives it one.
struct WindowManagerCommand {
    // The value of PAGINORA_E2E_WINDOW_MANAGER that selects this entry.
    const char* name;
    // The executable to start, which differs from the name where the window manager runs inside
    // another command, as mutter does in dbus-run-session.
    const char* program;
    QStringList arguments;
};

// A further window manager needs an entry here, and it has to set _NET_SUPPORTING_WM_CHECK on the
// root window, since startWindowManager() waits for that property.
const WindowManagerCommand kWindowManagers[] = {
    {"openbox", "openbox", {QStringLiteral("--sm-disable")}},
    {"mutter",
     "dbus-run-session",
     {QStringLiteral("--"), QStringLiteral("mutter"), QStringLiteral("--x11"),
      QStringLiteral("--replace"), QStringLiteral("--sm-disable")}},
};

// The window manager with its own default configuration, as a new user has
// it: the user's configuration and caches are kept out of its way. It manages
// every window mapped after it has announced itself on the root window.
bool VirtualDisplay::startWindowManager(const QString& name, QString* error) {
    const auto* command =
        std::find_if(std::begin(kWindowManagers), std::end(kWindowManagers),
                     [&](const WindowManagerCommand& c) { return name == QLatin1String(c.name); });
    if (command == std::end(kWindowManagers)) {
        *error = QStringLiteral("no window manager named ") + name;
        return false;
    }
    QProcessEnvironment env = environmentOn(name_);
    // Each variable gets a folder of its own name inside the temporary home, so the three kinds of
    // files do not mix.
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        env.insert(QString::fromLatin1(folder),
                   windowManagerHome_.filePath(QString::fromLatin1(folder)));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), windowManagerHome_.path());
    windowManager_.setProcessEnvironment(env);
    // Both streams are merged so that the error text below can quote everything the window manager
    // said, in one read.
    windowManager_.setProcessChannelMode(QProcess::MergedChannels);
    windowManager_.start(QString::fromLatin1(command->program), command->arguments);
    if (!windowManager_.waitForStarted(kStepMs)) {
        *error = name + QStringLiteral(" did not start: ") + windowManager_.errorString();
        return false;
    }
    const Desktop desktop(name_);
    // The wait also ends when the window manager has exited, so a crash at the start does not use
    // up the whole timeout. As the wait can succeed for either reason, managed() is asked again to
    // tell them apart.
    if (!waitFor(
            [&] { return desktop.managed() || windowManager_.state() == QProcess::NotRunning; }) ||
        !desktop.managed()) {
        *error = name + QStringLiteral(" does not manage the display; it said: ") +
                 QString::fromUtf8(windowManager_.readAll());
        return false;
    }
    return true;
}

// ---- WaylandSession ----------------------------------------------------------

WaylandSession::WaylandSession() {
    dieWithTheTest(compositor_);
}

WaylandSession::~WaylandSession() {
    stopProcess(compositor_);
}

// mutter runs the command it is given inside the session it makes; this one
// names the session's environment on its first line and waits to be stopped.
bool WaylandSession::start(QString* error) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The outer display is taken out, so the names echoed from inside the session cannot be ones
    // inherited from the desktop running the test.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        env.insert(QString::fromLatin1(folder), runtimeDir_.filePath(QString::fromLatin1(folder)));
    }
    compositor_.setProcessEnvironment(env);
    // Standard output carries the line that is parsed below; the log messages mutter writes to
    // standard error must not get into it.
    compositor_.setProcessChannelMode(QProcess::SeparateChannels);
    compositor_.start(
        QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QStringLiteral("mutter"), QStringLiteral("--wayland"),
         QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
         QStringLiteral("1280x1024"), QStringLiteral("--"), QStringLiteral("sh"),
         QStringLiteral("-c"),
         QStringLiteral(R"(echo "$WAYLAND_DISPLAY $DISPLAY $XAUTHORITY"; exec sleep 100000)")});
    if (!compositor_.waitForStarted(kStepMs)) {
        *error = QStringLiteral("mutter did not start: ") + compositor_.errorString();
        return false;
    }
    QByteArray output;
    while (!output.contains('\n') && compositor_.waitForReadyRead(kStepMs)) {
        output += compositor_.readAllStandardOutput();
    }
    const QStringList names = QString::fromUtf8(output).trimmed().split(QLatin1Char(' '));
    // A variable that is unset in the session leaves its place blank: with no XAUTHORITY the
    // trimmed line has two names, and the start fails here instead of handing out half an
    // environment.
    if (names.size() != 3) {
        *error = QStringLiteral("mutter named no session: ") +
                 QString::fromUtf8(output + compositor_.readAllStandardError());
        return false;
    }
    environment_.insert(QStringLiteral("WAYLAND_DISPLAY"), names[0]);
    environment_.insert(QStringLiteral("DISPLAY"), names[1]);
    environment_.insert(QStringLiteral("XAUTHORITY"), names[2]);
    // WAYLAND_DISPLAY is normally just a socket name, looked up inside XDG_RUNTIME_DIR, so a
    // client needs the compositor's own runtime folder as well.
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    environment_.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    return true;
}

// ---- DemoSite ----------------------------------------------------------------

DemoSite::DemoSite() {
    dieWithTheTest(process_);
}

DemoSite::~DemoSite() {
    stop();
}

bool DemoSite::start(const QStringList& extraArguments, QString* error) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), logDir_.path());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose a free port, so several runs can go on side by side; the port
    // chosen is read back from the site's first line.
    process_.start(QStringLiteral(PAGINORA_SITE_BINARY),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--log"), logDir_.filePath(QStringLiteral("log"))} +
                       extraArguments);
    if (!process_.waitForStarted(5000)) {
        *error = QStringLiteral("paginora-site did not start");
        return false;
    }
    static const QRegularExpression listening(QStringLiteral(R"(127\.0\.0\.1:(\d+))"));
    QByteArray output;
    while (!output.contains('\n') && process_.waitForReadyRead(kStepMs)) {
        output += process_.readAllStandardOutput();
    }
    const auto match = listening.match(QString::fromUtf8(output));
    // A site that exits at once also ends up here: its output has no address, and what it wrote to
    // standard error goes into the message.
    if (!match.hasMatch()) {
        *error = QStringLiteral("paginora-site said: ") + QString::fromUtf8(output) +
                 QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    // base() builds its address from this port, so it is meaningful only after a successful
    // start().
    port_ = match.captured(1).toInt();
    return true;
}

void DemoSite::stop() {
    stopProcess(process_);
}

QString DemoSite::base() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

QStringList DemoSite::requests() const {
    QFile log(logDir_.filePath(QStringLiteral("log")));
    // Before the site has logged its first request there may be no log file yet, and that reads as
    // no requests.
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void DemoSite::clearRequests() {
    // The site opens the log afresh for every line it appends.
    QFile::resize(logDir_.filePath(QStringLiteral("log")), 0);
}

// ---- DockPanel ---------------------------------------------------------------

DockPanel::DockPanel() {
    dieWithTheTest(process_);
}

DockPanel::~DockPanel() {
    stopProcess(process_);
}

bool DockPanel::start(const QString& display, const QString& side, int thickness, QString* error) {
    process_.setProcessEnvironment(environmentOn(display));
    process_.start(QStringLiteral(PAGINORA_DOCK_PANEL_BINARY), {side, QString::number(thickness)});
    QByteArray output;
    // There is no separate wait for the start: if the process cannot run, waitForReadyRead()
    // returns false, the output stays empty and the check below reports it.
    while (!output.contains('\n') && process_.waitForReadyRead(kStepMs)) {
        output += process_.readAllStandardOutput();
    }
    // Returning only after this word lets the caller go on to look at the panel's effect, for
    // instance on workArea().
    if (output.trimmed() != "mapped") {
        *error = QStringLiteral("the dock panel said: ") +
                 QString::fromUtf8(output + process_.readAllStandardError());
        return false;
    }
    return true;
}

// ---- PageFolder --------------------------------------------------------------

PageFolder::PageFolder(const QString& siteBase, double timeoutSeconds) {
    setSite(siteBase, timeoutSeconds);
}

// This rewrites the whole settings file from the defaults, so earlier edits to it in this folder
// are lost. It is const because it changes only the disk, not the object.
void PageFolder::setSite(const QString& siteBase, double timeoutSeconds) const {
    // The installation's own defaults, remote folders included, with the site
    // and the timeout replaced.
    QString text = QString::fromUtf8(Installation::defaultSettingsText());
    // MultilineOption makes ^ and $ match at each line, so just the line that begins with "base="
    // changes. Without it the pattern could match only at the start of the whole text.
    text.replace(
        QRegularExpression(QStringLiteral("^base=.*$"), QRegularExpression::MultilineOption),
        QStringLiteral("base=") + siteBase);
    text.replace(
        QRegularExpression(QStringLiteral("^timeout=.*$"), QRegularExpression::MultilineOption),
        QStringLiteral("timeout=") + QString::number(timeoutSeconds));
    write(QString::fromLatin1(Installation::kSettingsFileName), text.toUtf8());
}

QByteArray PageFolder::read(const QString& name) const {
    QFile file(dir_.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool PageFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile file(dir_.filePath(name));
    // WriteOnly empties an existing file first, so the bytes replace its content and are not added
    // to it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool PageFolder::exists(const QString& name) const {
    return QFileInfo::exists(file(name));
}

QStringList PageFolder::files() const {
    // Hidden files are included, so a leftover whose name begins with a dot shows up too;
    // subfolders are not. The order by name lets a test compare the list directly.
    return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// ---- Program -----------------------------------------------------------------

Program::Program() {
    dieWithTheTest(process_);
}

Program::~Program() {
    kill();
}

bool Program::start(const QString& display, const QString& pageFolder) {
    QProcessEnvironment env = environmentOn(display);
    env.insert(QStringLiteral("PAGINORA_HOME"), pageFolder);
    // Names the X11 platform plugin outright, so the windows land on `display`, where the xdotool
    // calls can find them.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    process_.setProcessEnvironment(env);
    // PAGINORA_E2E_BINARY runs another build of the program, such as one
    // unpacked from its package.
    const QString binary =
        qEnvironmentVariable("PAGINORA_E2E_BINARY", QStringLiteral(PAGINORA_BINARY));
    process_.start(binary, {});
    // True means that the process runs, not that it shows a window; Desktop::waitForWindow() waits
    // for that.
    return process_.waitForStarted(kStepMs);
}

bool Program::startInSession(const QProcessEnvironment& session, const QString& pageFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that Qt chooses its platform from the session's own variables, as it would on a
    // user's desktop.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The session's values replace those of the same name inherited from the test, such as DISPLAY
    // and XDG_RUNTIME_DIR.
    env.insert(session);
    env.insert(QStringLiteral("PAGINORA_HOME"), pageFolder);
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(PAGINORA_BINARY), {});
    return process_.waitForStarted(kStepMs);
}

bool Program::waitForExit(int ms) {
    return process_.waitForFinished(ms);
}

QByteArray Program::standardError() {
    // Reading empties QProcess's buffer, so the text is gathered in a member: each call returns
    // everything so far, and a call from state() takes nothing away from a later one.
    standardError_ += process_.readAllStandardError();
    return standardError_;
}

QStringList Program::filesOpenForWriting(const QString& folder) const {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid());
    // The links in /proc show resolved paths, so the folder is resolved as well; a link in its
    // path would otherwise hide every match. The closing slash keeps "/tmp/a" from matching
    // "/tmp/ab/x". The folder has to exist, since canonicalPath() is empty for one that does not.
    const QString inFolder = QDir(folder).canonicalPath() + QLatin1Char('/');
    QStringList found;
    // An unnamed file's link leads nowhere: System lists such links too.
    const QStringList fds = QDir(proc + QStringLiteral("fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        const QString target = QFile::symLinkTarget(proc + QStringLiteral("fd/") + fd);
        if (target.startsWith(inFolder) && openForWriting(proc + QStringLiteral("fdinfo/") + fd)) {
            found << target;
        }
    }
    return found;
}

QString Program::state() {
    // A program that is just going down gets a second to finish, so that its exit is reported
    // instead of a last glimpse of its threads.
    if (process_.waitForFinished(1000)) {
        return QStringLiteral("ended with %1 %2; stderr [%3]")
            .arg(process_.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal")
                                                              : QStringLiteral("status"))
            .arg(process_.exitCode())
            .arg(QString::fromUtf8(standardError()));
    }
    const QString proc = QStringLiteral("/proc/%1/").arg(pid());
    QStringList waits;
    const QStringList tasks =
        QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const QString dir = proc + QStringLiteral("task/") + task + QLatin1Char('/');
        // Each entry is the thread's name, a colon and the kernel function it sleeps in, which
        // helps to tell a deadlock from a wait for input.
        waits << QString::fromUtf8(readWhole(dir + QStringLiteral("comm")).trimmed() + ':' +
                                   readWhole(dir + QStringLiteral("wchan")));
    }
    return QStringLiteral("running, its threads waiting in [%1]; stderr [%2]")
        .arg(waits.join(QLatin1Char(' ')), QString::fromUtf8(standardError()));
}

// SIGSTOP cannot be caught or ignored. The X connection stays open, so the windows remain on the
// display while nothing answers for them. Call it only while the program runs.
void Program::freeze() {
    ::kill(static_cast<pid_t>(pid()), SIGSTOP);
}

void Program::kill() {
    if (process_.state() != QProcess::NotRunning) {
        // SIGKILL also ends a program stopped by freeze(), which would not act on SIGTERM until it
        // was continued. The wait lets QProcess collect the process before it is started again or
        // destroyed.
        process_.kill();
        process_.waitForFinished(kStepMs);
    }
}

// ---- Desktop -----------------------------------------------------------------

QString Desktop::run(const QStringList& arguments, bool* succeeded) const {
    return runTool(QStringLiteral("xdotool"), arguments, succeeded);
}

QString Desktop::runTool(const QString& tool, const QStringList& arguments, bool* succeeded) const {
    QProcess process;
    process.setProcessEnvironment(environmentOn(display_));
    process.start(tool, arguments);
    const bool finished = process.waitForFinished(kStepMs);
    // Success needs all three: an end in time, no crash and exit code 0. A caller that passes no
    // pointer sees a failure only as empty or partial output.
    if (succeeded) {
        *succeeded =
            finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // Only the line end goes: a window name may begin with a blank.
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    while (output.endsWith(QLatin1Char('\n'))) {
        output.chop(1);
    }
    return output;
}

QStringList Desktop::property(const QString& windowId, const QString& name) const {
    // "root" stands for the root window, which xprop addresses by an option and not by an id.
    const QStringList where = windowId == QLatin1String("root")
                                  ? QStringList{QStringLiteral("-root")}
                                  : QStringList{QStringLiteral("-id"), windowId};
    // "NAME(TYPE) = a, b", "NAME(WINDOW): window id # 0x1, 0x2", or "NAME:  not found."
    const QString line = runTool(QStringLiteral("xprop"), where + QStringList{name});
    // "_NET_WORKAREA(CARDINAL) = 0, 0, 1280, 1024" gives four strings. The answer for a missing
    // property has no type in brackets, so it does not match and the list is empty, just as for a
    // property without values.
    static const QRegularExpression values(
        QStringLiteral(R"(^[^=#]*\)(?:: window id #| =) ?(.*)$)"));
    const auto match = values.match(line);
    if (!match.hasMatch()) {
        return {};
    }
    return match.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

bool Desktop::managed() const {
    // A window manager that follows the EWMH standard sets this property on the root window. Many
    // methods below choose between asking the window manager and asking the server directly by
    // this answer.
    return !property(QStringLiteral("root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty();
}

QSize Desktop::screenSize() const {
    const QStringList size = run({QStringLiteral("getdisplaygeometry")}).split(QLatin1Char(' '));
    // xdotool prints "1280 1024"; anything that does not split into two parts gives an invalid
    // size.
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

bool Desktop::exists(const QString& windowId) const {
    bool found = false;
    run({QStringLiteral("getwindowgeometry"), windowId}, &found);
    return found;
}

QList<XWindow> Desktop::windows(qint64 pid) const {
    QList<XWindow> found;
    const QStringList ids = run({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid)})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Picks the lines of a label and one whole number, such as "  Width: 640", and leaves the rest
    // of xwininfo's report alone.
    static const QRegularExpression field(QStringLiteral(R"(^\s*([\w -]+):\s+(-?\d+)$)"),
                                          QRegularExpression::MultilineOption);
    for (const QString& id : ids) {
        XWindow window{id, windowName(id), {}};
        // xwininfo, not xdotool: under a window manager that frames windows,
        // xdotool counts the frame's offset twice in the position.
        const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        QMap<QString, int> values;
        for (auto it = field.globalMatch(info); it.hasNext();) {
            const auto match = it.next();
            values[match.captured(1)] = match.captured(2).toInt();
        }
        // A label that was not found reads as 0. A window that went away after the search thus has
        // no size and is dropped by the check below.
        window.geometry = QRect(values[QStringLiteral("Absolute upper-left X")],
                                values[QStringLiteral("Absolute upper-left Y")],
                                values[QStringLiteral("Width")], values[QStringLiteral("Height")]);
        // Tooltips and other small popups are not the program's windows.
        if (window.geometry.width() > 100 && window.geometry.height() > 60) {
            found << window;
        }
    }
    return found;
}

XWindow Desktop::waitForWindow(qint64 pid, const std::function<bool(const XWindow&)>& match,
                               int ms) const {
    XWindow result;
    XWindow lastLook;
    waitFor(
        [&] {
            XWindow look;
            for (const XWindow& window : windows(pid)) {
                if (match(window)) {
                    look = window;
                    break;
                }
            }
            // Settled means that two looks in a row found the same window at the same place and
            // size, so a window still being placed or resized is not returned. A look without a
            // match is remembered as well and starts the count again.
            const bool settled =
                look.isValid() && look.id == lastLook.id && look.geometry == lastLook.geometry;
            lastLook = look;
            if (settled) {
                result = look;
            }
            return settled;
        },
        ms);
    // On a timeout this is still the default window, so callers have to check isValid().
    return result;
}

bool Desktop::waitUntilGone(qint64 pid, const QString& windowId, int ms) const {
    return waitFor(
        [&] {
            // windows() lists only visible windows above a certain size, so a hidden window counts
            // as gone as well as a destroyed one.
            for (const XWindow& window : windows(pid)) {
                if (window.id == windowId) {
                    return false;
                }
            }
            return true;
        },
        ms);
}

QString Desktop::windowName(const QString& windowId) const {
    return run({QStringLiteral("getwindowname"), windowId});
}

QString Desktop::waitForName(const XWindow& window, const QString& name, int ms) const {
    QString seen;
    waitFor(
        [&] {
            seen = windowName(window.id);
            return seen == name;
        },
        ms);
    // Returns the last name seen, whether or not it matched, so that a failed comparison in a test
    // shows what the window was really called.
    return seen;
}

// One connection to the server for both, so the press comes where the pointer
// went. (No --sync: when the pointer is there already, it waits for a move
// that never comes.)
void Desktop::click(const XWindow& window, QPoint point) const {
    // The point is relative to the window's own top left corner, in pixels, which is the form
    // designPoint() returns.
    run({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
         QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// A window that is not yet viewable refuses the focus, so ask until the server
// says it has it. Under a window manager the window is activated, as a task
// bar would do it. A window that has gone cannot have it.
bool Desktop::focus(const XWindow& window) const {
    const QString ask =
        managed() ? QStringLiteral("windowactivate") : QStringLiteral("windowfocus");
    bool gone = false;
    const bool focused = waitFor([&] {
        if (focusedWindow() == window.id) {
            return true;
        }
        bool asked = false;
        run({ask, window.id}, &asked);
        // A refused request alone proves nothing, since the window may not be viewable yet; only
        // when it no longer exists either is the wait given up.
        gone = !asked && !exists(window.id);
        // Returning true here just ends the wait early; `gone` then turns the result into false.
        return gone;
    });
    return focused && !gone;
}

bool Desktop::key(const XWindow& window, const QString& keys) const {
    // Without the focus the keys would go to whichever window has it, so nothing is sent.
    if (!focus(window)) {
        return false;
    }
    typeToFocus(keys);
    return true;
}

void Desktop::typeToFocus(const QString& keys) const {
    // Modifiers still held down are released for the keystroke, so that they do not turn it into
    // another shortcut.
    run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

QString Desktop::focusedWindow() const {
    return run({QStringLiteral("getwindowfocus")});
}

QString Desktop::activeWindow() const {
    if (!managed()) {
        return focusedWindow();
    }
    const QStringList active =
        property(QStringLiteral("root"), QStringLiteral("_NET_ACTIVE_WINDOW"));
    // The property holds the id in hexadecimal while xdotool uses decimal, so it is converted
    // before anyone compares it with a window's id.
    return active.isEmpty() ? QString() : decimalId(active.first());
}

bool Desktop::bringForward(const XWindow& window) const {
    // Without a window manager, giving the focus does not change the stacking, so the window is
    // raised first. With one, the activation in focus() covers both.
    if (!managed()) {
        bool raised = false;
        run({QStringLiteral("windowraise"), window.id}, &raised);
        if (!raised) {
            return false;
        }
    }
    return focus(window);
}

bool Desktop::resize(const XWindow& window, const QSize& size) const {
    bool resized = false;
    run({QStringLiteral("windowsize"), window.id, QString::number(size.width()),
         QString::number(size.height())},
        &resized);
    // This says that the request was sent, not that the window has its new size; waitForWindow()
    // can wait until the geometry holds still.
    return resized;
}

bool Desktop::maximise(const XWindow& window) const {
    // wmctrl only sends a message that a window manager has to act on, so without one the call
    // fails at once.
    if (!managed()) {
        return false;
    }
    bool maximised = false;
    runTool(QStringLiteral("wmctrl"),
            {QStringLiteral("-i"), QStringLiteral("-r"), window.id, QStringLiteral("-b"),
             QStringLiteral("add,maximized_vert,maximized_horz")},
            &maximised);
    return maximised;
}

bool Desktop::requestFullScreen(const XWindow& window, bool on) const {
    if (!managed()) {
        return false;
    }
    bool requested = false;
    runTool(QStringLiteral("wmctrl"),
            {QStringLiteral("-i"), QStringLiteral("-r"), window.id, QStringLiteral("-b"),
             on ? QStringLiteral("add,fullscreen") : QStringLiteral("remove,fullscreen")},
            &requested);
    // As with maximise(), true means that the request went out; states() shows whether the window
    // manager followed it.
    return requested;
}

QRect Desktop::workArea() const {
    const QStringList area = property(QStringLiteral("root"), QStringLiteral("_NET_WORKAREA"));
    // The property has four numbers for each virtual desktop; the first four, those of the first
    // desktop, are used.
    if (area.size() < 4) {
        return {};
    }
    return {area[0].toInt(), area[1].toInt(), area[2].toInt(), area[3].toInt()};
}

QMargins Desktop::frame(const XWindow& window) const {
    // left, right, top, bottom
    const QStringList extents = property(window.id, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (extents.size() != 4) {
        return {};
    }
    // QMargins takes left, top, right, bottom, so the two middle values change places: extents "1,
    // 2, 30, 5" become left 1, top 30, right 2, bottom 5.
    return {extents[0].toInt(), extents[2].toInt(), extents[1].toInt(), extents[3].toInt()};
}

QRect Desktop::outerGeometry(const XWindow& window) const {
    // The geometry is that of the client area, so the frame is added outside it: (100, 100) with
    // 640x480 and margins of 1, 30, 2 and 5 gives (99, 70) with 643x515.
    return window.geometry.marginsAdded(frame(window));
}

QStringList Desktop::states(const XWindow& window) const {
    return property(window.id, QStringLiteral("_NET_WM_STATE"));
}

QStringList Desktop::stacking() const {
    QStringList bottomToTop;
    if (managed()) {
        for (const QString& id :
             property(QStringLiteral("root"), QStringLiteral("_NET_CLIENT_LIST_STACKING"))) {
            bottomToTop << decimalId(id);
        }
        return bottomToTop;
    }
    // xwininfo lists the root's children from the top down.
    static const QRegularExpression child(QStringLiteral(R"(^\s+0x([0-9a-f]+) )"),
                                          QRegularExpression::MultilineOption);
    const QString tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (auto it = child.globalMatch(tree); it.hasNext();) {
        // Prepending turns the order round, so both paths return the lowest window first, which
        // isAbove() depends on.
        bottomToTop.prepend(decimalId(it.next().captured(1)));
    }
    return bottomToTop;
}

bool Desktop::isAbove(const XWindow& upper, const XWindow& lower) const {
    const QStringList order = stacking();
    const qsizetype up = order.indexOf(upper.id);
    const qsizetype low = order.indexOf(lower.id);
    // indexOf() gives -1 for a window that is not in the list; without the two checks a missing
    // `lower` would count as being below everything.
    return up >= 0 && low >= 0 && up > low;
}

bool Desktop::closeBox(const XWindow& window) const {
    if (!managed() || !focus(window)) {
        return false;
    }
    // Goes through the window manager's shortcut, so the program receives an ordinary request to
    // close and may still ask or refuse.
    typeToFocus(QStringLiteral("alt+F4"));
    return true;
}

bool Desktop::captureScreen(const QString& path) const {
    QProcess import;
    import.setProcessEnvironment(environmentOn(display_));
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                            QStringLiteral("ppm:") + path});
    // The "ppm:" prefix fixes the format whatever the file is called. PPM is uncompressed and
    // quick to write, which suits the repeated captures that are compared with each other.
    return import.waitForFinished(kStepMs) && import.exitCode() == 0;
}

bool Desktop::screenshot(const QString& path, const XWindow& window) const {
    const QString raw = path + QStringLiteral(".ppm");
    const QString previous = path + QStringLiteral(".previous.ppm");
    // Moves the last capture aside, takes a new one and compares the two byte for byte. A failed
    // capture leaves no file under `raw`, so the next round has nothing to compare and at least
    // one more is needed.
    auto sameAsBefore = [&] {
        QFile::remove(previous);
        QFile::rename(raw, previous);
        if (!captureScreen(raw)) {
            return false;
        }
        QFile a(raw);
        QFile b(previous);
        return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
               a.readAll() == b.readAll();
    };
    captureScreen(raw);
    // The result is not looked at: a screen that keeps changing, for example with a blinking
    // cursor, is saved as it is after five seconds.
    waitFor(sameAsBefore, 5000);
    QProcess convert;
    convert.start(QStringLiteral("convert"), {raw, QStringLiteral("png:") + path});
    const bool converted = convert.waitForFinished(kStepMs) && convert.exitCode() == 0;
    QFile::remove(raw);
    QFile::remove(previous);
    QFile geometry(path + QStringLiteral(".geometry"));
    // The picture shows the whole screen; the window's rectangle goes into a file beside it, so
    // that the picture can be cropped later.
    return converted && geometry.open(QIODevice::WriteOnly) &&
           geometry.write(cropGeometry(window.geometry).toUtf8() + '\n') > 0;
}

QImage Desktop::settledScreen() const {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.ppm"));
    QImage last;
    QImage now;
    waitFor(
        [&] {
            last = now;
            now = captureScreen(path) ? QImage(path) : QImage();
            // The first round compares with an empty image and cannot succeed, and two failed
            // captures in a row do not count as equal.
            return !now.isNull() && now == last;
        },
        5000);
    // After a timeout this is the last capture, which may still have been changing, or a null
    // image if that capture failed.
    return now;
}

QImage Desktop::clientImage(const XWindow& window) const {
    const QImage screen = settledScreen();
    // The part is cut out of the screen picture, so anything lying over the window is in it too;
    // bring the window forward first. The frame is left out.
    return screen.isNull() ? QImage() : screen.copy(window.geometry);
}

QPoint designPoint(const QRectF& controlTwips, const QSizeF& designClientTwips,
                   const QSize& clientPixels) {
    // Scales the control's centre by the ratio of real to design size, so the point stays right
    // when the window is larger or smaller than designed. A control at (1500, 3000) of 1200x600
    // twips has its centre at (2100, 3300); with a design area of 12000x9000 twips shown in
    // 800x600 pixels, that is the point (140, 220). The design size must not be zero.
    const QPointF centre = controlTwips.center();
    return QPoint(qRound(centre.x() * clientPixels.width() / designClientTwips.width()),
                  qRound(centre.y() * clientPixels.height() / designClientTwips.height()));
}
