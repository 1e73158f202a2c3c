#include "platform/ConnectionShutdown.h"

// Without a way to list the process's sockets the connection goes on.
void ConnectionShutdown::shutDown(int, int) {}
