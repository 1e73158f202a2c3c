/*
 * Walks the descriptors open in this process and shuts down the first socket whose two ports both
 * match. The descriptor stays open, since closing it is left to its owner.
 */
#include "platform/ConnectionShutdown.h"

#include <QDir>
#include <QStringList>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // Outside the port range 0 to 65535, so a Unix socket matches no real port.
    return -1;
}

}  // namespace

// The process's descriptors are listed in /proc; every socket among them is
// asked for its two ends.
void ConnectionShutdown::shutDown(int localPort, int peerPort) {
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Files and pipes fail the first call, listening sockets the second, having no peer.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
            portOf(local) == localPort && portOf(peer) == peerPort) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}
