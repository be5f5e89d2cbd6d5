#include "platform/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vbm {
namespace {

// Against a stable comparison sort, for sizes on both sides of the switch to the radix passes and
// of the split over two threads (an odd one among them), and key sets that leave some bytes
// constant, have many equal keys or use the full 64 bits.
TEST(SortByKey, AgreesWithAStableSort) {
  std::mt19937_64 rng(11);
  const std::uint64_t masks[] = {~0ULL, 0xFF00'0000'0000'00FFULL, 0x7ULL, 0xFFFF'0000'0000'0000ULL};
  for (const std::size_t n : {0u, 1u, 100u, 4095u, 4096u, 50000u, 100001u}) {
    for (const std::uint64_t mask : masks) {
      std::vector<KeyedIndex> items(n);
      for (std::size_t i = 0; i < n; ++i) items[i] = {rng() & mask, static_cast<std::int32_t>(i)};
      std::vector<KeyedIndex> expected = items;
      std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.key < b.key; });
      for (const bool twoThreads : {false, true}) {
        std::vector<KeyedIndex> sorted = items;
        twoThreads ? SortByKeyOnTwoThreads(sorted) : SortByKey(sorted);
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(sorted[i].key, expected[i].key) << n << " " << mask << " " << twoThreads << " " << i;
          ASSERT_EQ(sorted[i].index, expected[i].index) << n << " " << mask << " " << twoThreads << " " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vbm
