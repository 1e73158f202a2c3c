#include "E2eHarness.h"

#include "app/Installation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/prctl.h>
#include <csignal>

namespace {

constexpr int kPollMs = 50;

// The environment of a helper process on `display`.
QProcessEnvironment environmentOn(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// "WxH+X+Y", ImageMagick's form of a rectangle.
QString cropGeometry(const QRect& rect) {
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
        return false;
    }
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("flags:")) {
            bool ok = false;
            const int flags = line.mid(6).trimmed().toInt(&ok, 8);
            return ok && (flags & 3) != 0;  // O_WRONLY or O_RDWR
        }
    }
    return false;
}

// A helper process dies with the test: a test that is killed (a timeout)
// leaves no X server, site or program behind.
void dieWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

// ---- VirtualDisplay ----------------------------------------------------------

VirtualDisplay::VirtualDisplay() {
    dieWithTheTest(server_);
}

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    server_.waitForFinished(5000);
}

// Xvfb picks a free display itself and names it once it takes connections;
// it does not reset when its last client leaves, which would refuse the next
// one for a moment (the program started again after the last one ended).
bool VirtualDisplay::start(QString* error) {
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(kStepMs)) {
        *error = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return false;
    }
    QByteArray output;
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
    name_ = QStringLiteral(":%1").arg(number);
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
    if (!match.hasMatch()) {
        *error = QStringLiteral("paginora-site said: ") + QString::fromUtf8(output) +
                 QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    port_ = match.captured(1).toInt();
    return true;
}

void DemoSite::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QString DemoSite::base() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

QStringList DemoSite::requests() const {
    QFile log(logDir_.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void DemoSite::clearRequests() {
    // The site opens the log afresh for every line it appends.
    QFile::resize(logDir_.filePath(QStringLiteral("log")), 0);
}

// ---- PageFolder --------------------------------------------------------------

PageFolder::PageFolder(const QString& siteBase, double timeoutSeconds) {
    setSite(siteBase, timeoutSeconds);
}

void PageFolder::setSite(const QString& siteBase, double timeoutSeconds) const {
    // The installation's own defaults, remote folders included, with the site
    // and the timeout replaced.
    QString text = QString::fromUtf8(Installation::defaultSettingsText());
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
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool PageFolder::exists(const QString& name) const {
    return QFileInfo::exists(file(name));
}

QStringList PageFolder::files() const {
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
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(PAGINORA_BINARY), {});
    return process_.waitForStarted(kStepMs);
}

bool Program::waitForExit(int ms) {
    return process_.waitForFinished(ms);
}

QByteArray Program::standardError() {
    standardError_ += process_.readAllStandardError();
    return standardError_;
}

QStringList Program::filesOpenForWriting(const QString& folder) const {
    const QString proc = QStringLiteral("/proc/%1/").arg(pid());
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
        waits << QString::fromUtf8(readWhole(dir + QStringLiteral("comm")).trimmed() + ':' +
                                   readWhole(dir + QStringLiteral("wchan")));
    }
    return QStringLiteral("running, its threads waiting in [%1]; stderr [%2]")
        .arg(waits.join(QLatin1Char(' ')), QString::fromUtf8(standardError()));
}

void Program::freeze() {
    ::kill(static_cast<pid_t>(pid()), SIGSTOP);
}

void Program::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(kStepMs);
    }
}

// ---- Desktop -----------------------------------------------------------------

QString Desktop::run(const QStringList& arguments, bool* succeeded) const {
    QProcess xdo;
    xdo.setProcessEnvironment(environmentOn(display_));
    xdo.start(QStringLiteral("xdotool"), arguments);
    const bool finished = xdo.waitForFinished(kStepMs);
    if (succeeded) {
        *succeeded = finished && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
    }
    // Only the line end goes: a window name may begin with a blank.
    QString output = QString::fromUtf8(xdo.readAllStandardOutput());
    while (output.endsWith(QLatin1Char('\n'))) {
        output.chop(1);
    }
    return output;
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
    static const QRegularExpression shell(QStringLiteral(R"(^(\w+)=(-?\d+)$)"),
                                          QRegularExpression::MultilineOption);
    for (const QString& id : ids) {
        XWindow window{id, windowName(id), {}};
        const QString geometry =
            run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QMap<QString, int> values;
        for (auto it = shell.globalMatch(geometry); it.hasNext();) {
            const auto match = it.next();
            values[match.captured(1)] = match.captured(2).toInt();
        }
        window.geometry = QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")],
                                values[QStringLiteral("WIDTH")], values[QStringLiteral("HEIGHT")]);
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
            const bool settled =
                look.isValid() && look.id == lastLook.id && look.geometry == lastLook.geometry;
            lastLook = look;
            if (settled) {
                result = look;
            }
            return settled;
        },
        ms);
    return result;
}

bool Desktop::waitUntilGone(qint64 pid, const QString& windowId, int ms) const {
    return waitFor(
        [&] {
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
    return seen;
}

// One connection to the server for both, so the press comes where the pointer
// went. (No --sync: when the pointer is there already, it waits for a move
// that never comes.)
void Desktop::click(const XWindow& window, QPoint point) const {
    run({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
         QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// Without a window manager nobody else moves the focus; still, a window that is
// not yet viewable refuses it, so ask until the server says it is there. A
// window that has gone cannot have it.
bool Desktop::focus(const XWindow& window) const {
    bool gone = false;
    const bool focused = waitFor([&] {
        if (run({QStringLiteral("getwindowfocus")}) == window.id) {
            return true;
        }
        bool asked = false;
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id}, &asked);
        gone = !asked && !exists(window.id);
        return gone;
    });
    return focused && !gone;
}

bool Desktop::key(const XWindow& window, const QString& keys) const {
    if (!focus(window)) {
        return false;
    }
    run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    return true;
}

bool Desktop::captureScreen(const QString& path) const {
    QProcess import;
    import.setProcessEnvironment(environmentOn(display_));
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                            QStringLiteral("ppm:") + path});
    return import.waitForFinished(kStepMs) && import.exitCode() == 0;
}

bool Desktop::screenshot(const QString& path, const XWindow& window) const {
    const QString raw = path + QStringLiteral(".ppm");
    const QString previous = path + QStringLiteral(".previous.ppm");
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
    waitFor(sameAsBefore, 5000);
    QProcess convert;
    convert.start(QStringLiteral("convert"), {raw, QStringLiteral("png:") + path});
    const bool converted = convert.waitForFinished(kStepMs) && convert.exitCode() == 0;
    QFile::remove(raw);
    QFile::remove(previous);
    QFile geometry(path + QStringLiteral(".geometry"));
    return converted && geometry.open(QIODevice::WriteOnly) &&
           geometry.write(cropGeometry(window.geometry).toUtf8() + '\n') > 0;
}

QPoint designPoint(const QRectF& controlTwips, const QSizeF& designClientTwips,
                   const QSize& clientPixels) {
    const QPointF centre = controlTwips.center();
    return QPoint(qRound(centre.x() * clientPixels.width() / designClientTwips.width()),
                  qRound(centre.y() * clientPixels.height() / designClientTwips.height()));
}
