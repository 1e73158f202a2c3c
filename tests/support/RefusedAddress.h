#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

// A site address on this machine where no site listens, for as long as this
// lives: the port is bound but never listened on, so connections are refused
// and no other process can take the port meanwhile.
class RefusedAddress {
public:
    RefusedAddress() { bound_ = socket_.bind(QHostAddress::LocalHost, 0); }
    bool isValid() const { return bound_ && socket_.localPort() != 0; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(socket_.localPort()); }

private:
    QTcpSocket socket_;
    bool bound_ = false;
};
