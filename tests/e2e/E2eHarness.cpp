#include "E2eHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

VirtualDisplay::VirtualDisplay() = default;

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    server_.waitForFinished(5000);
}

bool VirtualDisplay::start(QString* error) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = 100 + static_cast<int>(QRandomGenerator::global()->bounded(800));
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            continue;
        }
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (!server_.waitForStarted(5000)) {
            *error = QStringLiteral("Xvfb did not start: ") + server_.errorString();
            return false;
        }
        if (waitFor([&] { return QFileInfo::exists(socket) ||
                                 server_.state() == QProcess::NotRunning; },
                    10000) &&
            server_.state() == QProcess::Running) {
            name_ = QStringLiteral(":%1").arg(number);
            return true;
        }
        server_.waitForFinished(1000);
    }
    *error = QStringLiteral("no free X display");
    return false;
}

DemoSite::DemoSite() = default;

DemoSite::~DemoSite() { stop(); }

bool DemoSite::start(const QStringList& extraArguments, QString* error) {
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
    while (!output.contains('\n') && process_.waitForReadyRead(10000)) {
        output += process_.readAllStandardOutput();
    }
    const auto match = listening.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        *error = QStringLiteral("paginora-site said: ") + QString::fromUtf8(output);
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

QString DemoSite::base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

QStringList DemoSite::requests() const {
    QFile log(logDir_.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList DemoSite::paths(const QString& prefix) const {
    QStringList found;
    for (const QString& line : requests()) {
        const QString path = line.section(QLatin1Char(' '), 1);
        if (path.startsWith(prefix)) {
            found << path;
        }
    }
    return found;
}

PageFolder::PageFolder(const QString& siteBase, double timeoutSeconds) {
    QFile ini(dir_.filePath(QStringLiteral("paginora.ini")));
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write(QStringLiteral("[site]\nbase=%1\ntimeout=%2\n")
                      .arg(siteBase)
                      .arg(timeoutSeconds)
                      .toUtf8());
    }
}

QByteArray PageFolder::read(const QString& name) const {
    QFile file(dir_.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Program::Program() = default;

Program::~Program() { kill(); }

bool Program::start(const QString& display, const QString& pageFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("PAGINORA_HOME"), pageFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(PAGINORA_BINARY), {});
    return process_.waitForStarted(5000);
}

bool Program::waitForExit(int ms) { return process_.waitForFinished(ms); }

void Program::kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString Desktop::run(const QStringList& arguments) const {
    QProcess xdo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    xdo.setProcessEnvironment(env);
    xdo.start(QStringLiteral("xdotool"), arguments);
    xdo.waitForFinished(10000);
    return QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
}

QList<XWindow> Desktop::windows(qint64 pid) const {
    QList<XWindow> found;
    const QStringList ids =
        run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
             QString::number(pid)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression shell(QStringLiteral(R"(^(\w+)=(-?\d+)$)"),
                                          QRegularExpression::MultilineOption);
    for (const QString& id : ids) {
        XWindow window{id, run({QStringLiteral("getwindowname"), id}), {}};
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
    waitFor(
        [&] {
            for (const XWindow& window : windows(pid)) {
                if (match(window)) {
                    result = window;
                    return true;
                }
            }
            return false;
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

void Desktop::click(const XWindow& window, QPoint point) const {
    run({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
         QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

void Desktop::key(const XWindow& window, const QString& keys) const {
    run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id});
    run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool Desktop::screenshot(const QString& path) const {
    QProcess import;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    import.setProcessEnvironment(env);
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), path});
    return import.waitForFinished(20000) && import.exitCode() == 0;
}
