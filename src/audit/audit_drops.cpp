#include "audit/audit_drops.h"

#include <algorithm>

#include "book/book_store.h"

namespace vbm {

std::vector<AuditDrop> FindDrops(const AuditTree& tree, const Book& book, int threshold) {
  const auto entryOf = [&](std::size_t m) -> const BookEntry& { return book[tree.moves[m].entry]; };
  // The best move of each position, by the move that led there (slot 0: the walk's position).
  // Moves come in walk order, so of equal values the first one walked is the best.
  std::vector<std::int32_t> bestOf(tree.moves.size() + 1, -1);
  for (std::size_t m = 0; m < tree.moves.size(); ++m) {
    const std::int16_t v = entryOf(m).value;
    std::int32_t& best = bestOf[static_cast<std::size_t>(tree.moves[m].parent + 1)];
    if (v != kNoValue && (best < 0 || v > entryOf(static_cast<std::size_t>(best)).value)) {
      best = static_cast<std::int32_t>(m);
    }
  }
  std::vector<AuditDrop> drops;
  for (std::size_t m = 0; m < tree.moves.size(); ++m) {
    const std::int32_t best = bestOf[static_cast<std::size_t>(tree.moves[m].parent + 1)];
    const BookEntry& e = entryOf(m);
    if (best < 0 || best == static_cast<std::int32_t>(m) || e.weight == 0 || e.value == kNoValue) continue;
    const std::int32_t bestValue = entryOf(static_cast<std::size_t>(best)).value;
    if (bestValue - e.value > threshold) {
      drops.push_back({static_cast<std::int32_t>(m), best, e.value, bestValue, bestValue - e.value});
    }
  }
  std::sort(drops.begin(), drops.end(), [](const AuditDrop& a, const AuditDrop& b) {
    return a.difference != b.difference ? a.difference > b.difference : a.move < b.move;
  });
  return drops;
}

}  // namespace vbm
