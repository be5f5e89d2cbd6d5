#include "platform/radix_sort.h"

#include <algorithm>
#include <array>

namespace vbm {

void SortByKey(std::vector<KeyedIndex>& items) {
  const std::size_t n = items.size();
  if (n < 4096) {
    std::stable_sort(items.begin(), items.end(), [](const KeyedIndex& a, const KeyedIndex& b) { return a.key < b.key; });
    return;
  }
  // One counting pass for all eight bytes.
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const KeyedIndex& item : items) {
    for (int b = 0; b < 8; ++b) ++counts[b][(item.key >> (8 * b)) & 0xFF];
  }
  std::vector<KeyedIndex> scratch(n);
  std::vector<KeyedIndex>* from = &items;
  std::vector<KeyedIndex>* to = &scratch;
  for (int b = 0; b < 8; ++b) {
    std::array<std::size_t, 256>& count = counts[b];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // all keys share this byte
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (const KeyedIndex& item : *from) (*to)[count[(item.key >> (8 * b)) & 0xFF]++] = item;
    std::swap(from, to);
  }
  if (from != &items) items.swap(scratch);
}

}  // namespace vbm
