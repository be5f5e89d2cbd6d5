/*
 * Finds, in each position of the audit tree, the moves whose stored value trails the position's
 * best stored value by more than a threshold. Moves are grouped by parent, the best valued move of
 * each group is picked, and the others are compared against it. The drops come out largest
 * difference first.
 */
#include "analysis/audit_drops.h"

#include <algorithm>
#include <numeric>

#include "book/book_store.h"

namespace vbm {

std::vector<AuditDrop> FindDrops(const AuditTree& tree, const Book& book, int threshold) {
  // The moves grouped by the position they are played in, each group in walk order.
  std::vector<std::int32_t> order(tree.moves.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps walk order inside each group.
  std::stable_sort(order.begin(), order.end(), [&tree](std::int32_t a, std::int32_t b) {
    return tree.moves[static_cast<std::size_t>(a)].parent < tree.moves[static_cast<std::size_t>(b)].parent;
  });
  const auto entryOf = [&](std::int32_t m) -> const BookEntry& {
    return book[tree.moves[static_cast<std::size_t>(m)].entry];
  };

  std::vector<AuditDrop> drops;
  for (std::size_t first = 0; first < order.size();) {
    const std::int32_t parent = tree.moves[static_cast<std::size_t>(order[first])].parent;
    std::size_t end = first;
    std::int32_t best = -1;
    while (end < order.size() && tree.moves[static_cast<std::size_t>(order[end])].parent == parent) {
      const std::int16_t v = entryOf(order[end]).value;
      // Ties keep the earliest move. A group with no valued move leaves best at -1 and yields no
      // drops.
      if (v != kNoValue && (best < 0 || v > entryOf(best).value)) best = order[end];
      ++end;
    }
    for (std::size_t i = first; i < end && best >= 0; ++i) {
      const BookEntry& e = entryOf(order[i]);
      // A disabled move can still be the best, but it is never reported itself.
      if (order[i] == best || e.weight == 0 || e.value == kNoValue) continue;
      const std::int32_t bestValue = entryOf(best).value;
      // Example: best 50, move 10, threshold 30: difference 40 is reported; a difference of
      // exactly 30 is not.
      if (bestValue - e.value > threshold) drops.push_back({order[i], best, e.value, bestValue, bestValue - e.value});
    }
    first = end;
  }
  std::sort(drops.begin(), drops.end(), [](const AuditDrop& a, const AuditDrop& b) {
    return a.difference != b.difference ? a.difference > b.difference : a.move < b.move;
  });
  return drops;
}

}  // namespace vbm
