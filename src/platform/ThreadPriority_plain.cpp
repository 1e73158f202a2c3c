#include "platform/ThreadPriority.h"

// Qt's thread priority (QThread::LowPriority) is all there is.
void ThreadPriority::lowerCallingThread(int) {}
