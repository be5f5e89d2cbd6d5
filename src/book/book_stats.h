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

// The positions of a statistics file's body as read and checked, kept in the file's form (a
// quarter of the memory of the items, and nothing to decode when the book opens), with every
// kSampleEvery-th position's key and place: a position is found by a binary search there and
// the decoding of at most kSampleEvery positions.
struct EncodedStats {
  static constexpr std::size_t kSampleEvery = 32;
  struct Sample {
    std::uint64_t key;
    std::size_t offset;  // where the position begins in the body
  };
  std::unique_ptr<std::uint8_t[]> body;
  std::size_t bodyBytes = 0;
  std::size_t count = 0;
  std::vector<Sample> samples;
  // The body is what EncodeStats writes for these positions, so a save can copy it.
  bool canonical = true;
};

// The statistics of a book's positions, sorted by key (the position hash as KeyNumber reads it):
// items made by imports, or a file's body as it was read.
class BookStats {
 public:
  using Item = std::pair<std::uint64_t, PositionEvidence>;

  BookStats() = default;
  explicit BookStats(std::shared_ptr<const EncodedStats> encoded);

  std::size_t size() const { return encoded_ ? encoded_->count : items_.size(); }
  bool empty() const { return size() == 0; }
  // The body read from a file, when these statistics are one.
  const EncodedStats* encoded() const { return encoded_.get(); }

  // The positions one by one in key order, whatever form they are kept in.
  class Cursor {
   public:
    explicit Cursor(const BookStats& stats);
    bool Next(Item& item);

   private:
    const BookStats& stats_;
    std::size_t index_ = 0;
    const std::uint8_t* at_ = nullptr;
    std::uint64_t key_ = 0;
  };
  // All positions as items (a copy).
  std::vector<Item> Items() const;

  std::optional<PositionEvidence> Find(const Hash8& position) const;
  std::optional<PositionEvidence> Find(std::uint64_t key) const;

  // These statistics with `more` (ascending keys, one item per key) added.
  BookStats With(const std::vector<Item>& more) const;
  // Takes items in ascending key order, one per key; false (nothing kept) when they are not.
  bool Assign(std::vector<Item> items);

  // The same positions with the same figures, whatever form either is kept in.
  friend bool operator==(const BookStats& a, const BookStats& b);

 private:
  std::vector<Item> items_;
  std::shared_ptr<const EncodedStats> encoded_;
};

// Shared and never changed once made: an import makes a new one, so that Undo can give back the
// one from before.
using SharedBookStats = std::shared_ptr<const BookStats>;

}  // namespace vbm
