#pragma once

// Ends a TCP connection of this process that its owner gives no hold on (a
// server library's): the connection is found by its two ports and shut down,
// so that its owner's next write fails and it closes the connection.
namespace ConnectionShutdown {

// Shuts down the connection from `localPort` to `peerPort`; nothing when no
// such connection can be found.
void shutDown(int localPort, int peerPort);

}  // namespace ConnectionShutdown
