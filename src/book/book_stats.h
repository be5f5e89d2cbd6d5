// The game statistics kept beside a book: for every position PGN imports have read, how many
// games reached it, how they ended, the Elo of the players who made the move into it and the
// latest year it was played. Every figure is a whole number, so statistics read in any order or
// in pieces add up to the same totals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "chess/hash.h"

namespace vbm {

struct PositionEvidence {
  std::uint32_t games = 0;  // every result, unknown ones included
  std::uint32_t whiteWins = 0;
  std::uint32_t draws = 0;
  std::uint32_t blackWins = 0;
  std::uint64_t eloSum = 0;      // the Elo of the player who made the move into the position ...
  std::uint32_t eloCount = 0;    // ... over the games whose tags gave it
  std::uint16_t latestYear = 0;  // 0: no game gave a year

  // Adds the games of the same position read elsewhere; counts stop at their largest value.
  void Add(const PositionEvidence& other);
  bool empty() const { return games == 0; }
  friend bool operator==(const PositionEvidence&, const PositionEvidence&) = default;
};

// The statistics of a book's positions, sorted by key (the position hash as KeyNumber reads it).
class BookStats {
 public:
  using Item = std::pair<std::uint64_t, PositionEvidence>;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<Item>& items() const { return items_; }

  std::optional<PositionEvidence> Find(const Hash8& position) const;
  std::optional<PositionEvidence> Find(std::uint64_t key) const;

  // These statistics with `more` (ascending keys, one item per key) added.
  BookStats With(const std::vector<Item>& more) const;
  // Takes items in ascending key order, one per key; false (nothing kept) when they are not.
  bool Assign(std::vector<Item> items);

  friend bool operator==(const BookStats&, const BookStats&) = default;

 private:
  std::vector<Item> items_;
};

// Shared and never changed once made: an import makes a new one, so that Undo can give back the
// one from before.
using SharedBookStats = std::shared_ptr<const BookStats>;

}  // namespace vbm
