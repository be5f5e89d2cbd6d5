// How much memory the machine has, for limits that default to a share of it.
#pragma once

#include <cstddef>

namespace vbm {

// The machine's physical memory in bytes, or 0 when the system does not tell.
std::size_t PhysicalMemoryBytes();

// Gives the memory the allocator holds free back to the system, after a phase that used much of
// it on other threads (their free blocks would otherwise stay with the process).
void ReturnFreeMemory();

}  // namespace vbm
