/*
 * Gathers per-position statistics from PGN games in memory, keyed by an 8-byte position hash. The
 * keys are spread over parts_, and each part is an open-addressing table with linear probing in
 * which a payload of 0 marks an empty slot. A payload is one of three forms: one game's record
 * packed into 64 bits, an index into compact_, or an index into full_, where deep_ holds the same
 * index's evaluations from the deepest search. Update and Unpack move a slot from one form to
 * another as data arrives. RecordGame and the evaluation adders feed the buffer, Add merges
 * records or whole buffers, and Find, ForEach and Drain rebuild full records.
 */
#include "import/pgn/pgn_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "book/book_entry.h"
#include "import/pgn/pgn_compact_record.h"
#include "import/pgn/pgn_packed_record.h"
#include "platform/memory.h"

namespace vbm {

namespace {

// This is the smallest table a part gets, both on its first Claim and from SlotsFor.
constexpr std::size_t kMinSlots = 16;

// The table grows by half before more than three slots in four are taken, so that between two
// growths it is at least half full.
bool Crowded(std::int64_t count, std::size_t slots) { return 4 * static_cast<std::size_t>(count) > 3 * slots; }
// A table grows by half, and never below 16 slots: for example, 0 → 16 → 24 → 36.
std::size_t Grown(std::size_t slots) { return std::max(kMinSlots, slots + slots / 2); }

// The sum saturates at the int32 bounds instead of wrapping, so INT32_MAX + 1 stays INT32_MAX. A
// negative b is used to take counts back out.
std::int32_t AddCounts(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Counts and sums are added first, and then the deep parts are settled by search depth. Only
// evaluations from the deeper side's search stay in valueCount and valueSum, while evaluations
// with no depth from both sides stay. For example, into at depth 10 with deep {2, a} and other at
// depth 12 with deep {3, b} end at depth 12 with deep {3, b}, and into's 2 are subtracted.
void AddStatistics(PgnStatistics& into, DeepEvaluations& intoDeep, const PgnStatistics& other,
                   const DeepEvaluations& otherDeep) {
  for (std::size_t i = 0; i < into.resultCounts.size(); ++i)
    into.resultCounts[i] = AddCounts(into.resultCounts[i], other.resultCounts[i]);
  into.expectedScoreSum.Add(other.expectedScoreSum);
  into.eloSum += other.eloSum;
  into.eloCount = AddCounts(into.eloCount, other.eloCount);
  into.latestYear = std::max(into.latestYear, other.latestYear);
  into.valueCount = AddCounts(into.valueCount, other.valueCount);
  into.valueSum.Add(other.valueSum);
  if (other.searchDepth > into.searchDepth) {
    // This side's evaluations from shallower searches go; the other's deep ones stay.
    into.valueCount = AddCounts(into.valueCount, -intoDeep.count);
    into.valueSum.Subtract(intoDeep.sum);
    into.searchDepth = other.searchDepth;
    intoDeep = otherDeep;
  } else if (other.searchDepth == into.searchDepth) {
    intoDeep.count = AddCounts(intoDeep.count, otherDeep.count);
    intoDeep.sum.Add(otherDeep.sum);
  } else {
    // The other side's search was shallower, so its deep evaluations, already added through
    // valueSum above, are taken back out.
    into.valueCount = AddCounts(into.valueCount, -otherDeep.count);
    into.valueSum.Subtract(otherDeep.sum);
  }
}

// Only a positive mover Elo counts toward the Elo sum. The latest year is the maximum seen, capped
// at 65535 to fit in 16 bits.
void AddEvidence(PgnStatistics& into, const GameEvidence& evidence) {
  if (evidence.moverElo > 0) {
    into.eloSum += evidence.moverElo;
    into.eloCount = AddCounts(into.eloCount, 1);
  }
  if (evidence.year > into.latestYear) into.latestYear = static_cast<std::uint16_t>(std::min(evidence.year, 65535));
}

// The difference is opponent minus mover: a difference of 0 gives 0.5, and +400 gives 1/11, about
// 0.091.
double ExpectedScore(int eloDifference) { return 1.0 / (1.0 + std::pow(10.0, eloDifference / 400.0)); }

// For example, a mover at 2000 against an opponent at 2200 gives a difference of 200 and an
// expected score of about 0.24.
MoverExpectation ExpectationOf(int moverElo, int opponentElo) {
  MoverExpectation e;
  e.eloDifference = opponentElo - moverElo;
  e.score = ExpectedScore(e.eloDifference);
  return e;
}

std::uint64_t PgnBuffer::KeyNumberOf(const Hash8& h) { return KeyNumber(h.data()); }

// The limit is half the physical memory, but never under 256 MiB; an 8 GiB machine gets 4 GiB.
std::size_t PgnBuffer::DefaultMemoryLimit() {
  constexpr std::size_t kLeast = std::size_t{256} << 20;
  return std::max(kLeast, PhysicalMemoryBytes() / 2);
}

// runs_ is left as it is here; Reset also replaces it with a new PgnRuns.
void PgnBuffer::ClearMemory() {
  for (Part& part : parts_) part = Part{};
  full_ = {};
  compact_ = {};
  freeCompact_ = {};
  deep_ = {};
  count_ = 0;
}

void PgnBuffer::Reset() {
  ClearMemory();
  runs_ = std::make_shared<PgnRuns>();
}

// This is an estimate: slots, full_, compact_ and deep_ are counted by size, and the free list by
// its capacity.
std::size_t PgnBuffer::bytes() const {
  std::size_t slots = 0;
  for (const Part& part : parts_) slots += part.table.size();
  return slots * sizeof(Slot) + full_.size() * sizeof(PgnStatistics) + compact_.size() * sizeof(CompactStatistics) +
         freeCompact_.capacity() * sizeof(std::uint32_t) + deep_.size() * sizeof(DeepEvaluations);
}

std::size_t PgnBuffer::bytesToGrow() const {
  // One part grows at a time: at most the largest one's new table lies beside the old ones.
  std::size_t largest = 0;
  for (const Part& part : parts_) largest = std::max(largest, part.table.size());
  return GrownFrom(largest) * sizeof(Slot);
}

// Each part is sized for its share of the positions, plus a third more. For example, 300 positions
// per part get 401 slots, and 4·300 ≤ 3·401, so an even spread of keys fills the table without
// crossing Crowded.
std::size_t PgnBuffer::SlotsFor(std::size_t positions) {
  const std::size_t perPart = positions >> kPartBits;
  return std::max(kMinSlots, perPart + perPart / 3 + 1);
}

// A table normally grows by half, but it can jump up to expectedSlots_, never more than doubling.
// From 100 slots, an expectedSlots_ of 1000 gives 200, and 170 gives 170.
std::size_t PgnBuffer::GrownFrom(std::size_t slots) const {
  return std::max(Grown(slots), std::min(expectedSlots_, 2 * slots));
}

// Reserve only grows tables and never shrinks one; each part is brought up to the same size.
void PgnBuffer::Reserve(std::size_t positions) {
  const std::size_t slots = SlotsFor(positions);
  for (Part& part : parts_) {
    if (slots > part.table.size()) part.Rehash(slots);
  }
}

// The search starts at Home(key) and wraps to 0, stopping at the key's slot or the first empty
// one. It needs a non-empty table with at least one empty slot, which the crowding check in Claim
// keeps.
std::size_t PgnBuffer::Part::Probe(std::uint64_t key) const {
  const std::size_t end = table.size();
  std::size_t i = Home(key);
  while (table[i].payload != 0 && table[i].key != key) {
    if (++i == end) i = 0;
  }
  return i;
}

// Every used slot is reinserted into the new table. Payload indices do not change, so compact_,
// full_ and deep_ need no update, but every earlier Place in this part becomes stale.
void PgnBuffer::Part::Rehash(std::size_t slotCount) {
  std::vector<Slot> old = std::move(table);
  table.assign(slotCount, Slot{0, 0});
  for (const Slot& s : old) {
    if (s.payload != 0) table[Probe(s.key)] = s;
  }
}

// The returned Place holds the part shifted by kPlaceBits and the slot index below it. Growth
// happens before the probe, so a later Claim in the same part can move slots. A new key is left
// with payload 0, so the caller must give it a payload before the part is probed again.
PgnBuffer::Place PgnBuffer::Claim(std::uint64_t key) {
  const std::size_t p = PartOf(key);
  Part& part = parts_[p];
  if (part.table.empty() || Crowded(part.count + 1, part.table.size())) part.Rehash(GrownFrom(part.table.size()));
  const std::size_t i = part.Probe(key);
  if (part.table[i].payload == 0) {
    part.table[i].key = key;
    ++part.count;
    ++count_;
  }
  return (Place{p} << kPlaceBits) | i;
}

// A part with no keys may still have an empty table, so the function returns before Probe would
// index into it.
const PgnBuffer::Slot* PgnBuffer::FindSlot(std::uint64_t key) const {
  const Part& part = parts_[PartOf(key)];
  if (part.count == 0) return nullptr;
  const Slot& slot = part.table[part.Probe(key)];
  return slot.payload == 0 ? nullptr : &slot;
}

// A fresh slot (p == 0) gives empty statistics. A packed evaluation is in pawns, and it is
// multiplied by 100 to give centipawns.
PgnStatistics PgnBuffer::SingleStatistics(std::uint64_t p) {
  PgnStatistics s;
  if (p == 0) return s;
  s.resultCounts[static_cast<std::size_t>(packed::Result(p))] = 1;
  s.expectedScoreSum.Add(ExpectedScore(packed::EloDifference(p)));
  s.searchDepth = packed::Depth(p);
  if (packed::HasEvaluation(p)) {
    s.valueSum.Add(packed::Evaluation(p) * 100);
    s.valueCount = 1;
  }
  AddEvidence(s, {packed::MoverElo(p), packed::Year(p)});
  return s;
}

// The compact entry's index goes onto the free list for reuse, because the caller moves the slot
// to full form.
PgnStatistics PgnBuffer::TakeCompact(std::uint32_t index) {
  freeCompact_.push_back(index);
  return Expanded(compact_[index]);
}

// The slot is turned into full form and its statistics are returned. A packed evaluation with a
// depth becomes a deep part of one evaluation. The reference is valid only until full_ grows
// again.
PgnStatistics& PgnBuffer::Unpack(Slot& slot) {
  const std::uint64_t p = slot.payload;
  if (packed::IsWide(p)) return full_[packed::FullIndex(p)];
  PgnStatistics& s = full_.emplace_back(packed::IsCompact(p) ? TakeCompact(packed::FullIndex(p)) : SingleStatistics(p));
  const auto index = static_cast<std::uint32_t>(full_.size() - 1);
  if (!packed::IsCompact(p) && packed::HasEvaluation(p) && s.searchDepth > 0) DeepAt(index) = {1, s.valueSum};
  slot.payload = packed::Full(index);
  return s;
}

// The change is applied and the smallest form that holds the result is kept. A packed record
// becomes compact if Compact accepts it, and full otherwise. A compact record is rewritten in
// place, or moves to full and frees its index. Freed compact indices are reused before compact_
// grows.
template <class Change>
void PgnBuffer::Update(Slot& slot, const Change& change) {
  const std::uint64_t p = slot.payload;
  // Full records stay full; a search depth needs one too (its deep evaluations).
  if (packed::IsWide(p) || (!packed::IsCompact(p) && packed::Depth(p) > 0)) {
    change(Unpack(slot));
    return;
  }
  PgnStatistics s = packed::IsCompact(p) ? Expanded(compact_[packed::FullIndex(p)]) : SingleStatistics(p);
  change(s);
  CompactStatistics c;
  if (!Compact(s, c)) {
    if (packed::IsCompact(p)) freeCompact_.push_back(packed::FullIndex(p));
    full_.push_back(s);
    slot.payload = packed::Full(static_cast<std::uint32_t>(full_.size() - 1));
    return;
  }
  if (packed::IsCompact(p)) {
    compact_[packed::FullIndex(p)] = c;
    return;
  }
  std::uint32_t index;
  if (!freeCompact_.empty()) {
    index = freeCompact_.back();
    freeCompact_.pop_back();
    compact_[index] = c;
  } else {
    index = static_cast<std::uint32_t>(compact_.size());
    compact_.push_back(c);
  }
  slot.payload = packed::Compact(index);
}

// deep_ grows with empty entries up to index; DeepOf only reads and gives an empty part past the
// end.
DeepEvaluations& PgnBuffer::DeepAt(std::uint32_t index) {
  if (deep_.size() <= index) deep_.resize(std::size_t{index} + 1);
  return deep_[index];
}

DeepEvaluations PgnBuffer::DeepOf(std::uint32_t index) const {
  return index < deep_.size() ? deep_[index] : DeepEvaluations{};
}

// A new position whose Elo difference and evidence fit is stored packed at once. A repeated
// position, or data that does not fit, goes through Update. The returned Place is for
// AddEvaluation, and it is valid only until the part rehashes.
PgnBuffer::Place PgnBuffer::RecordGame(const Hash8& key, int result, const MoverExpectation& expectation,
                                       const GameEvidence& evidence) {
  const Place i = Claim(KeyNumberOf(key));
  Slot& slot = SlotAt(i);
  // The tags' 16-bit Elo values always give a difference the packed record holds.
  if (slot.payload == 0 && std::abs(expectation.eloDifference) <= packed::kMaxEloDifference) {
    if (const std::optional<std::uint64_t> p = packed::WithEvidence(packed::Single(result, expectation.eloDifference),
                                                                    std::max(evidence.moverElo, 0), evidence.year)) {
      slot.payload = *p;
      return i;
    }
  }
  Update(slot, [&](PgnStatistics& s) {
    const auto r = static_cast<std::size_t>(result);
    s.resultCounts[r] = AddCounts(s.resultCounts[r], 1);
    s.expectedScoreSum.Add(expectation.score);
    AddEvidence(s, evidence);
  });
  return i;
}

// An evaluation is packed only into a single record with no evaluation, evidence or depth; in
// every other case pawns·100 is added to the sums.
void PgnBuffer::AddEvaluation(Place place, double pawns) {
  Slot& slot = SlotAt(place);
  if (!packed::IsFull(slot.payload) && !packed::HasEvaluation(slot.payload) && !packed::HasEvidence(slot.payload) &&
      packed::Depth(slot.payload) == 0) {
    if (const std::optional<std::uint64_t> p = packed::WithEvaluation(slot.payload, pawns)) {
      slot.payload = *p;
      return;
    }
  }
  Update(slot, [&](PgnStatistics& s) {
    s.valueSum.Add(pawns * 100);
    s.valueCount = AddCounts(s.valueCount, 1);
  });
}

// A packed record holds one evaluation: with a depth above 0 beside it, it came from a search of
// that depth; with depth 0 it had none.
void PgnBuffer::AddDeepestEvaluation(Place place, std::optional<double> pawns, std::uint8_t depth) {
  Slot& slot = SlotAt(place);
  // A packed record with evidence has no room for an evaluation: it goes full below.
  if (!packed::IsFull(slot.payload) && !packed::HasEvidence(slot.payload)) {
    const std::uint64_t p = slot.payload;
    const std::uint8_t kept = packed::Depth(p);
    // A shallower search, or the same depth with no evaluation, leaves the record unchanged. For
    // example, a kept depth of 12 ignores depth 10.
    if (depth < kept || (depth == kept && !pawns)) return;
    // A depth-0 evaluation has to go full, where it stays among the evaluations that have no
    // depth.
    const bool depthless = packed::HasEvaluation(p) && kept == 0;
    if (!depthless) {
      // The evaluation held (if any) is of a shallower search and goes, or is as deep and stays.
      const std::uint64_t base = depth > kept ? packed::WithDepth(packed::WithoutEvaluation(p), depth) : p;
      // A deeper search with no evaluation only raises the depth, and the shallower evaluation is
      // dropped.
      if (!pawns) {
        slot.payload = base;
        return;
      }
      // base still holds an evaluation only when depth equals kept, and a second evaluation at
      // that depth needs the full form.
      if (!packed::HasEvaluation(base)) {
        if (const std::optional<std::uint64_t> q = packed::WithEvaluation(base, *pawns)) {
          slot.payload = *q;
          return;
        }
      }
      // The payload is set to base before Unpack, so an evaluation from a shallower search is not
      // carried into the full record.
      slot.payload = base;
    }
  }
  PgnStatistics& s = Unpack(slot);
  if (depth < s.searchDepth) return;
  DeepEvaluations& deep = DeepAt(packed::FullIndex(slot.payload));
  // A deeper search removes the old deep evaluations from the totals, while evaluations with no
  // depth stay.
  if (depth > s.searchDepth) {
    s.valueCount = AddCounts(s.valueCount, -deep.count);
    s.valueSum.Subtract(deep.sum);
    s.searchDepth = depth;
    deep = {};
  }
  if (pawns) {
    s.valueSum.Add(*pawns * 100);
    s.valueCount = AddCounts(s.valueCount, 1);
    deep.sum.Add(*pawns * 100);
    deep.count = AddCounts(deep.count, 1);
  }
}

void PgnBuffer::Add(const PgnPositionRecord& record) {
  Slot& slot = SlotAt(Claim(KeyNumberOf(record.key)));
  // With no depth on either side, AddStatistics never touches a deep part, so the record can merge
  // in whatever form the slot has.
  if (record.searchDepth == 0 && record.deep.empty()) {
    Update(slot, [&](PgnStatistics& s) {
      DeepEvaluations none;
      AddStatistics(s, none, record, record.deep);
    });
    // A full record may have deep evaluations of its own, which the record leaves as they are.
    return;
  }
  // In this case the slot goes full so the deep parts can be settled. deep_ is written back only
  // if it has something or already reaches this index, so it does not grow for nothing.
  PgnStatistics& s = Unpack(slot);
  const std::uint32_t index = packed::FullIndex(slot.payload);
  DeepEvaluations deep = DeepOf(index);
  AddStatistics(s, deep, record, record.deep);
  if (!deep.empty() || index < deep_.size()) DeepAt(index) = deep;
}

void PgnBuffer::Add(const PgnBuffer& other) {
  // A buffer merged into itself goes through a copy, because Add would rehash the very tables
  // ForEach is walking.
  if (&other == this) {
    const PgnBuffer copy = other;
    Add(copy);
    return;
  }
  other.ForEach([this](const PgnPositionRecord& r) { Add(r); });
}

// Any form is rebuilt into a full record. With withSums false, the sums stay zero and only the
// counts, depth and evidence are filled in.
PgnPositionRecord PgnBuffer::Record(const Slot& slot, bool withSums) const {
  PgnPositionRecord r;
  // The key's bytes are the number's, most significant first (KeyNumber's inverse).
  const std::uint64_t bytes = __builtin_bswap64(slot.key);
  std::memcpy(r.key.data(), &bytes, sizeof bytes);
  const std::uint64_t p = slot.payload;
  if (packed::IsFull(p)) {
    static_cast<PgnStatistics&>(r) =
        packed::IsCompact(p) ? Expanded(compact_[packed::FullIndex(p)]) : full_[packed::FullIndex(p)];
    // Only full records have deep evaluations (deep_ follows full_).
    if (packed::IsWide(p)) r.deep = DeepOf(packed::FullIndex(p));
    if (!withSums) {
      r.valueSum = {};
      r.deep.sum = {};
      r.expectedScoreSum = {};
    }
    return r;
  }
  // A packed single record is one game: its one result count, plus its evaluation as a deep part
  // of one when it has a depth.
  r.resultCounts[static_cast<std::size_t>(packed::Result(p))] = 1;
  r.searchDepth = packed::Depth(p);
  if (packed::HasEvaluation(p)) {
    r.valueCount = 1;
    if (withSums) r.valueSum.Add(packed::Evaluation(p) * 100);
    if (r.searchDepth > 0) r.deep = {1, r.valueSum};
  }
  if (withSums) r.expectedScoreSum.Add(ExpectedScore(packed::EloDifference(p)));
  AddEvidence(r, {packed::MoverElo(p), packed::Year(p)});
  return r;
}

std::optional<PgnPositionRecord> PgnBuffer::Find(const Hash8& key, bool withSums) const {
  const Slot* slot = FindSlot(KeyNumberOf(key));
  if (slot == nullptr) return std::nullopt;
  return Record(*slot, withSums);
}

// Records come out part by part in slot order, not sorted by key.
void PgnBuffer::ForEach(const std::function<void(const PgnPositionRecord&)>& f) const {
  for (const Part& part : parts_) {
    for (const Slot& slot : part.table) {
      if (slot.payload != 0) f(Record(slot, true));
    }
  }
}

void PgnBuffer::Drain(const std::function<void(const PgnPositionRecord&)>& f) {
  // The parts hold ascending ranges of keys: each sorted in place in turn.
  for (Part& part : parts_) {
    // Used slots are moved to the front and sorted by key, so f sees each part's keys in ascending
    // order.
    const auto used =
        std::partition(part.table.begin(), part.table.end(), [](const Slot& s) { return s.payload != 0; });
    std::sort(part.table.begin(), used, [](const Slot& a, const Slot& b) { return a.key < b.key; });
    for (auto it = part.table.begin(); it != used; ++it) f(Record(*it, true));
    // Each table is freed once its records are out, but full_, compact_ and deep_ are still needed
    // by later parts, so they are cleared only at the end.
    part = Part{};
  }
  ClearMemory();
}

}  // namespace vbm
