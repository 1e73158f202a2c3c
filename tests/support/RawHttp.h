#pragma once

// A bare HTTP/1.1 exchange over a socket, for looking at exactly what the site
// sends: status, headers and body as they come, or nothing at all.

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpSocket>

struct RawAnswer {
    bool received = false;  // any byte at all came back
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    qint64 contentLength() const { return headers.value("content-length", "-1").toLongLong(); }
};

// `headers`: more header lines, each ending in "\r\n".
inline RawAnswer rawRequest(int port, const QByteArray& target,
                            const QByteArray& method = QByteArrayLiteral("GET"),
                            const QByteArray& headers = {}) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(method + ' ' + target +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n" +
                 headers + "\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(10000)) {
        all += socket.readAll();
    }
    all += socket.readAll();

    RawAnswer answer;
    answer.received = !all.isEmpty();
    const qsizetype headEnd = all.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return answer;
    }
    const QList<QByteArray> lines = all.left(headEnd).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        answer.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    answer.body = all.mid(headEnd + 4);
    return answer;
}
