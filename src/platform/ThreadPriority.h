#pragma once

// The scheduling priority of the calling thread alone, where the system gives
// each thread one of its own.
namespace ThreadPriority {

// Has the calling thread run below the priority it was started with: `steps`
// nice values lower, as far as the system allows, and as background work that
// does not take the processor of the thread that wakes it. Idempotent per
// thread.
// Nothing where threads have no priority of their own beyond Qt's.
void lowerCallingThread(int steps);

}  // namespace ThreadPriority
