// How much memory this process holds, for progress reports.
#pragma once

#include <cstdint>

namespace vbm {

// The resident set of this process in bytes; 0 where the system does not say.
std::int64_t ResidentMemoryBytes();

}  // namespace vbm
