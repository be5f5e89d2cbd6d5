// How much memory the machine has, for limits that default to a share of it.
#pragma once

#include <cstddef>

namespace vbm {

// The machine's physical memory in bytes, or 0 when the system does not tell.
std::size_t PhysicalMemoryBytes();

// Gives the memory the allocator holds free back to the system, after a phase that used much of
// it on other threads (their free blocks would otherwise stay with the process).
void ReturnFreeMemory();

// Asks for 2 MB pages in the part of [p, p + bytes) that holds whole ones, before it is touched.
// Lookups that jump around a large array then miss the TLB far less often; a hint only, which
// the system may ignore.
void AdviseHugePages(void* p, std::size_t bytes);

}  // namespace vbm
