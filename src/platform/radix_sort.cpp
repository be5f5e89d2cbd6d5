#include "platform/radix_sort.h"

#include <algorithm>
#include <array>
#include <future>

namespace vbm {

void SortByKey(std::vector<KeyedIndex>& items) {
  const std::size_t n = items.size();
  if (n < 4096) {
    std::stable_sort(items.begin(), items.end(),
                     [](const KeyedIndex& a, const KeyedIndex& b) { return a.key < b.key; });
    return;
  }
  // Six digits of 11 bits (the top one of 9): one counting pass for all of them, then one
  // scattering pass per digit in which the keys differ.
  constexpr int kBits = 11;
  constexpr int kDigits = 6;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (auto& c : counts) c.fill(0);
  for (const KeyedIndex& item : items) {
    for (int d = 0; d < kDigits; ++d) ++counts[static_cast<std::size_t>(d)][(item.key >> (kBits * d)) & (kBuckets - 1)];
  }
  std::vector<KeyedIndex> scratch(n);
  std::vector<KeyedIndex>* from = &items;
  std::vector<KeyedIndex>* to = &scratch;
  for (int d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kBuckets>& count = counts[static_cast<std::size_t>(d)];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // all keys share this digit
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    const int shift = kBits * d;
    for (const KeyedIndex& item : *from) (*to)[count[(item.key >> shift) & (kBuckets - 1)]++] = item;
    std::swap(from, to);
  }
  if (from != &items) items.swap(scratch);
}

void SortByKeyOnTwoThreads(std::vector<KeyedIndex>& items) {
  constexpr std::size_t kSmallestSplit = std::size_t{1} << 16;
  if (items.size() < kSmallestSplit) {
    SortByKey(items);
    return;
  }
  const auto half = static_cast<std::ptrdiff_t>(items.size() / 2);
  std::vector<KeyedIndex> front(items.begin(), items.begin() + half);
  std::vector<KeyedIndex> back(items.begin() + half, items.end());
  std::future<void> backSorted = std::async(std::launch::async, [&back] { SortByKey(back); });
  SortByKey(front);
  backSorted.get();
  // Stable: of equal keys, those of the front half (earlier in `items`) come first.
  std::merge(front.begin(), front.end(), back.begin(), back.end(), items.begin(),
             [](const KeyedIndex& a, const KeyedIndex& b) { return a.key < b.key; });
}

}  // namespace vbm
