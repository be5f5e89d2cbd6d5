// The statistics of every position reached by the imported games, keyed by position hash.
//
// Reading a file touches a record per move, so records live in a hash table keyed by the
// position (open addressing, one probe sequence per move). A slot is the key and 64 more bits;
// a position reached by a single game keeps its whole record in those bits (see
// pgn_packed_record.h), any other has a record in a side store that the bits point to: a 32-byte
// compact one while its numbers fit (pgn_compact_record.h), else a full one. On a collection of
// distinct games a position costs about 16 bytes of slot at the table's load.
//
// The table is 64 tables, one for each value of the key's top 6 bits: each grows on its own, so
// growing never holds two copies of the whole table, and draining them in turn gives key order.
//
// The sums of evaluations and of Elo expectations are exact (exact_sum.h): records read apart
// (runs written out when memory runs short, parts of a file) add up to what one reading gives.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "chess/hash.h"
#include "import/pgn/exact_sum.h"
#include "import/pgn/pgn_compact_record.h"
#include "import/pgn/pgn_runs.h"

namespace vbm {

// Game results in the order the counts keep them; a smaller code wins when tag and movetext differ.
enum GameResult : int { kWhiteWon = 0, kBlackWon = 1, kDraw = 2, kUnknownResult = 3 };

// The statistics of one position, without its key.
struct PgnStatistics {
  std::array<std::int32_t, 4> resultCounts{};  // games by GameResult
  std::int32_t valueCount = 0;                 // evaluations in valueSum
  ValueSum valueSum;                           // evaluations in centipawns
  ScoreSum expectedScoreSum;                   // Elo expectation of the side that made the move, summed over games
  std::uint8_t searchDepth = 0;                // deepest search seen (deepest-only reading), else 0
  // Kept for the statistics beside the book: the Elo of the side that made the move, over the
  // games whose tags gave it, and the latest year a game gave.
  std::int64_t eloSum = 0;
  std::int32_t eloCount = 0;
  std::uint16_t latestYear = 0;

  std::int32_t games() const { return resultCounts[0] + resultCounts[1] + resultCounts[2] + resultCounts[3]; }
  friend bool operator==(const PgnStatistics&, const PgnStatistics&) = default;
};

// Deepest-only reading: how many of a position's evaluations (and their sum) came from searches
// of its deepest depth. The others had no depth, and the rule leaves them be.
struct DeepEvaluations {
  std::int32_t count = 0;
  ValueSum sum;
  bool empty() const { return count == 0 && sum.isZero(); }
  friend bool operator==(const DeepEvaluations&, const DeepEvaluations&) = default;
};

// Adds the statistics of the same position read elsewhere: counts and sums added, except the
// evaluations with a depth, of which only those of the deeper search stay (both when equally
// deep). The result is the same in any order, so runs and parts combine to what one reading
// gives. Counts stop at the largest 32-bit number.
void AddStatistics(PgnStatistics& into, DeepEvaluations& intoDeep, const PgnStatistics& other,
                   const DeepEvaluations& otherDeep);

struct PgnPositionRecord : PgnStatistics {
  Hash8 key{};  // position hash after the move
  DeepEvaluations deep;
  void Add(const PgnPositionRecord& other) { AddStatistics(*this, deep, other, other.deep); }
  friend bool operator==(const PgnPositionRecord&, const PgnPositionRecord&) = default;
};

// The Elo expectation of the side that makes a move: 1 / (1 + 10^(difference / 400)) with
// difference = opponent's Elo - mover's Elo (the tags' 16-bit Elo values).
struct MoverExpectation {
  std::int32_t eloDifference = 0;
  double score = 0.5;
};
MoverExpectation ExpectationOf(int moverElo, int opponentElo);
double ExpectedScore(int eloDifference);

// What one game adds to a position's Elo and year statistics: the mover's Elo from the tags and
// the game's year, each 0 when unknown.
struct GameEvidence {
  std::int32_t moverElo = 0;
  std::int32_t year = 0;
};
// Adds one game's evidence to full statistics.
void AddEvidence(PgnStatistics& into, const GameEvidence& evidence);

class PgnBuffer {
 public:
  // Where RecordGame put a game; good for the calls that follow it until the next RecordGame,
  // Add or Drain.
  using Place = std::uint64_t;

  // Empties the buffer (the window's "Reset Buffer"), its runs included.
  void Reset();

  // Positions held in memory; a buffer that was written out has more in its runs.
  std::int64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // What the buffer and a reading's new moves may take before they are written out to a run:
  // by default half of the machine's memory, at least 256 MB.
  static std::size_t DefaultMemoryLimit();
  std::size_t memoryLimit() const { return memoryLimit_; }
  void SetMemoryLimit(std::size_t bytes) { memoryLimit_ = bytes; }
  // The runs written out so far (copies of a buffer share them).
  PgnRuns& runs() { return *runs_; }
  const PgnRuns& runs() const { return *runs_; }
  // Records were written out: the buffer's records are those of its runs and of memory together.
  bool spilled() const { return runs_->HasRecords(); }
  // The memory the records and their table hold.
  std::size_t bytes() const;
  // What growing the table would add for a while (old and new table side by side): nothing while
  // it is not close to growing.
  std::size_t bytesToGrow() const;

  // Makes room for `positions` positions before the table grows.
  void Reserve(std::size_t positions);
  // About `positions` positions are expected in all: when the table grows, it doubles towards that
  // size instead of growing by half (fewer copies), but no further, so that an expectation that
  // turns out too large (a reading that repeats its positions) costs at most one step of room.
  void ExpectPositions(std::size_t positions) { expectedSlots_ = SlotsFor(positions); }
  // Starts loading the slot where `key` will be looked for.
  void Prefetch(const Hash8& key) const {
    const std::uint64_t k = KeyNumberOf(key);
    const Part& part = parts_[PartOf(k)];
    if (!part.table.empty()) __builtin_prefetch(&part.table[part.Home(k)]);
  }

  // Reading: one game reaches `key`, with `result`; the mover's expectation counts for it.
  Place RecordGame(const Hash8& key, int result, const MoverExpectation& expectation,
                   const GameEvidence& evidence = {});
  // An evaluation (pawns, from the comment) of the position at `place`: its centipawns are added.
  void AddEvaluation(Place place, double pawns);
  // Deepest-only reading: an evaluation from a search of `depth` >= 1 (`pawns` empty for a depth
  // without an evaluation). A deeper search than any seen drops the evaluations of shallower
  // ones kept so far; a shallower one is not counted. Evaluations without a depth go through
  // AddEvaluation and stay.
  void AddDeepestEvaluation(Place place, std::optional<double> pawns, std::uint8_t depth);

  // Adds a whole record to the one of its key (created when missing).
  void Add(const PgnPositionRecord& record);
  // Adds every record of `other` (buffers read apart combine so).
  void Add(const PgnBuffer& other);
  // The record of `key`. Without `withSums` the two sums are left at zero, which saves working
  // them out of a packed record.
  std::optional<PgnPositionRecord> Find(const Hash8& key, bool withSums = true) const;
  // Every record, in no particular order.
  void ForEach(const std::function<void(const PgnPositionRecord&)>& f) const;
  // Hands out every record held in memory in key order (the byte order of the keys) and leaves
  // none in memory (the runs stay). The table is sorted in place, so this needs no memory beyond
  // what the buffer holds.
  void Drain(const std::function<void(const PgnPositionRecord&)>& f);

 private:
  struct Slot {
    std::uint64_t key;      // the key as a number whose order is the byte order of the key
    std::uint64_t payload;  // 0: empty; see pgn_packed_record.h
  };
  struct Part {
    std::vector<Slot> table;
    std::int64_t count = 0;
    // The scrambled key scaled to the table's size, which need not be a power of two.
    std::size_t Home(std::uint64_t key) const {
      return static_cast<std::size_t>((static_cast<unsigned __int128>(key * 0x9E3779B97F4A7C15ULL) * table.size()) >>
                                      64);
    }
    // The slot holding `key`, or the empty slot where it would go.
    std::size_t Probe(std::uint64_t key) const;
    void Rehash(std::size_t slotCount);
  };
  static constexpr int kPartBits = 6;
  static constexpr int kPlaceBits = 48;  // a place: the part above these bits, the slot below
  static std::size_t PartOf(std::uint64_t key) { return static_cast<std::size_t>(key >> (64 - kPartBits)); }
  Slot& SlotAt(Place place) { return parts_[place >> kPlaceBits].table[place & ((Place{1} << kPlaceBits) - 1)]; }

  static std::uint64_t KeyNumberOf(const Hash8& h);
  // The slot of `key`, created empty-handed (payload still 0) when missing.
  Place Claim(std::uint64_t key);
  const Slot* FindSlot(std::uint64_t key) const;
  // The full record of a slot, made from its packed or compact record the first time.
  PgnStatistics& Unpack(Slot& slot);
  // Applies `change` to the statistics of a slot (empty-handed or not), kept in the smallest form
  // that holds them: compact while they fit, else full (and full from then on).
  template <class Change>
  void Update(Slot& slot, const Change& change);
  static PgnStatistics SingleStatistics(std::uint64_t payload);
  // The statistics of compact record `index`, whose place is free from now on.
  PgnStatistics TakeCompact(std::uint32_t index);
  // The deep evaluations of full record `index`: kept beside full_ only once a deepest-only
  // reading needs them, so that other readings spend no memory on them.
  DeepEvaluations& DeepAt(std::uint32_t index);
  DeepEvaluations DeepOf(std::uint32_t index) const;
  PgnPositionRecord Record(const Slot& slot, bool withSums) const;

  void ClearMemory();
  // The slots of each part for `positions` positions in all.
  static std::size_t SlotsFor(std::size_t positions);
  // The size the table of a part grows to from `slots`.
  std::size_t GrownFrom(std::size_t slots) const;

  std::array<Part, std::size_t{1} << kPartBits> parts_;
  std::int64_t count_ = 0;
  std::deque<PgnStatistics> full_;
  std::deque<CompactStatistics> compact_;
  std::vector<std::uint32_t> freeCompact_;  // places in compact_ left by records that went full
  std::deque<DeepEvaluations> deep_;
  std::size_t memoryLimit_ = DefaultMemoryLimit();
  std::size_t expectedSlots_ = 0;  // ExpectPositions, per part
  std::shared_ptr<PgnRuns> runs_ = std::make_shared<PgnRuns>();
};

}  // namespace vbm
