// The statistics of every position reached by the imported games, keyed by position hash.
//
// Reading a file touches a record per move, so records are found through a hash index while the
// games are read (O(1) per move) and sorted by key once when the reading ends. The sorted order
// is the byte order of the keys (as book keys compare), and lookups on a sealed buffer return the
// index in that order. Buffers read apart (other files, parts of one file) combine by adding the
// records of equal keys.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "book/book_entry.h"
#include "chess/hash.h"
#include "platform/key_index.h"

namespace vbm {

// Game results in the order the counts keep them; a smaller code wins when tag and movetext differ.
enum GameResult : int { kWhiteWon = 0, kBlackWon = 1, kDraw = 2, kUnknownResult = 3 };

struct PgnPositionRecord {
  Hash8 key{};                                 // position hash after the move
  std::array<std::int32_t, 4> resultCounts{};  // games by GameResult
  std::uint8_t searchDepth = 0;                // deepest search seen (deepest-only reading)
  double valueSum = 0;                         // evaluations in centipawns
  std::int32_t valueCount = 0;
  double expectedScoreSum = 0;  // Elo expectation of the side that made the move, summed over games

  std::int32_t games() const { return resultCounts[0] + resultCounts[1] + resultCounts[2] + resultCounts[3]; }
};

class PgnBuffer {
 public:
  // Empties the buffer (the window's "Reset Buffer").
  void Reset();

  std::int32_t size() const { return static_cast<std::int32_t>(records_.size()); }
  bool empty() const { return records_.empty(); }
  bool sealed() const { return sealed_; }

  PgnPositionRecord& operator[](std::int32_t i) { return records_[Place(i)]; }
  const PgnPositionRecord& operator[](std::int32_t i) const { return records_[Place(i)]; }

  // The record of `key`, created with zero statistics when missing. Opens the buffer for reading:
  // indexes handed out stay valid until Seal.
  std::int32_t Touch(const Hash8& key);

  // Starts loading what Touch or Find of `key` will look at.
  void Prefetch(const Hash8& key) const { index_.Prefetch(KeyNumber(key.data())); }

  // Makes room for `positions` records without growing again.
  void Reserve(std::size_t positions);

  // Sorts the records by key; lookups then give sorted indexes. Cheap when already sealed.
  void Seal();

  // The index of the record of `key`, or -1. On a sealed buffer the index is the sorted one.
  std::int32_t Find(const Hash8& key) const;

  // Adds every record of `other` to the record of the same key here (counts and sums added, the
  // deeper search depth kept), creating the missing ones.
  void Add(const PgnBuffer& other);

 private:
  std::size_t Place(std::int32_t i) const { return static_cast<std::size_t>(places_[static_cast<std::size_t>(i)]); }

  // Records stay where they were created; places_[i] is where the record of index i lies, so
  // that sealing sorts small (key, index) pairs instead of moving the records.
  std::vector<PgnPositionRecord> records_;
  std::vector<std::int32_t> places_;
  KeyIndex index_;  // key number -> index
  bool sealed_ = true;
};

}  // namespace vbm
