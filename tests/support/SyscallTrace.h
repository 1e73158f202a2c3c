#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The system calls that succeeded, in the order they ended, from the output of
// `strace -f -o FILE`: "call(arguments) = 0", without the process number. A
// call that another thread interrupted is written in two lines ("call(a
// <unfinished ...>", then "<... call resumed>b) = 0"); it is joined again.
inline QStringList succeededCalls(const QString& straceOutput) {
    static const QLatin1String kUnfinished(" <unfinished ...>");
    static const QLatin1String kResumed(" resumed>");
    QHash<QString, QString> unfinished;  // by process number
    QStringList calls;
    for (const QString& line : straceOutput.split(u'\n', Qt::SkipEmptyParts)) {
        const QString pid = line.section(u' ', 0, 0);
        QString call = line.section(u' ', 1).trimmed();
        if (call.endsWith(kUnfinished)) {
            unfinished.insert(pid, call.chopped(kUnfinished.size()));
            continue;
        }
        if (call.startsWith(QLatin1String("<... "))) {
            const qsizetype resumedAt = call.indexOf(kResumed);
            if (resumedAt < 0) {
                continue;
            }
            call = unfinished.take(pid) + call.mid(resumedAt + kResumed.size());
        }
        if (call.endsWith(QLatin1String(" = 0"))) {
            calls << call;
        }
    }
    return calls;
}
