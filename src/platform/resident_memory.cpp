#include "platform/resident_memory.h"

#include <unistd.h>

#include <cstdio>

namespace vbm {

std::int64_t ResidentMemoryBytes() {
  // /proc/self/statm: total and resident size in pages, then more.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long long total = 0;
  long long resident = 0;
  const int got = std::fscanf(f, "%lld %lld", &total, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace vbm
