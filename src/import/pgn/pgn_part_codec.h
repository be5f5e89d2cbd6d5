// The records and moves of a part file (and of a reading's runs) as bytes. Items come sorted by
// key, so a key is written as its difference from the one before; the numbers are varints, and a
// record names in a bit mask which of its fields are not zero and writes only those. The same
// Elo expectation sums come back again and again (one game at one Elo difference), so the last
// sum seen at each of 16,384 slots is kept on both sides and a repeat is written as its
// slot. Both sides keep this state over a whole section.
//
// The keys and the other fields go to two streams of their own, so that the compression finds
// the fields' repeats without the keys' random bytes between them.
//
// A new move's key begins with the 48 bits of its position's key, and nearly every such position
// is one of the part's records: a move is then written as the number of the records' positions
// to step over to reach its own, and the 16 bits of the move, instead of its whole key (random
// bits that no compression shrinks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_new_moves.h"

namespace vbm {

// The most bytes one record or one move takes, key and fields.
inline constexpr std::size_t kMostRecordCodeBytes = 192;
inline constexpr std::size_t kMostMoveCodeBytes = 32;

// The 48 key bits of the positions of a part's records, each once, rising.
class RecordPositions {
 public:
  virtual ~RecordPositions() = default;
  // The next position not stepped over; false when none is left (or the records are damaged).
  virtual bool Peek(std::uint64_t& position) = 0;
  virtual void Step() = 0;
};

// Bytes to be read, [at, end).
struct CodeStream {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  bool done() const { return at == end; }
};

class PartRecordCodec {
 public:
  // `deepSums`: the records carry the evaluations of the deepest search (a deepest-only reading);
  // otherwise those are neither written nor read.
  explicit PartRecordCodec(bool deepSums) : deepSums_(deepSums) {}

  // Writes `r`'s key at `key` and its other fields at `fields`, moving both on (room for
  // kMostRecordCodeBytes in all).
  void Encode(const PgnPositionRecord& r, std::uint8_t*& key, std::uint8_t*& fields);
  // Reads one record, moving both streams on; false when their bytes are not one.
  bool Decode(CodeStream& keys, CodeStream& fields, PgnPositionRecord& r);
  // Adds the next key difference of a records' key stream to `key`; false when its bytes are
  // not one.
  static bool NextKey(CodeStream& keys, std::uint64_t& key);

 private:
  static constexpr std::size_t kSlots = 16384;
  static std::size_t SlotOf(const ScoreSum& s);

  bool deepSums_;
  std::uint64_t lastKey_ = 0;
  std::array<ScoreSum, kSlots> recentScores_{};
};

// A move's streams: the steps to its position among `RecordPositions` (0: its key follows whole),
// the move's 16 key bits, the whole keys (as differences) and the games and ply.
enum MoveStream : std::size_t { kMoveSteps, kMoveBits, kMoveKeys, kMoveFields, kMoveStreams };

class PartMoveCodec {
 public:
  // Writes `m` at `out`'s streams, moving them on (room for kMostMoveCodeBytes in each);
  // `positions` are the part's records, stepped over up to `m`'s position.
  void Encode(const PgnNewMove& m, RecordPositions& positions, std::array<std::uint8_t*, kMoveStreams>& out);
  bool Decode(std::array<CodeStream, kMoveStreams>& in, RecordPositions& positions, PgnNewMove& m);

 private:
  std::uint64_t lastKey_ = 0;
};

}  // namespace vbm
