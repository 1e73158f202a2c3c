#include "platform/AllocatorTuning.h"

// Other allocators decide for themselves.
void AllocatorTuning::keepFreedMemory(std::size_t, std::size_t) {}

void AllocatorTuning::shareArenas(int) {}
