/*
 * Turns a position record into what the merge needs, and serves those inputs either from the
 * in-memory buffer or from a sorted table gathered from the buffer's runs. BufferInputs looks up
 * each record when Find is called, reading the sums only when values or Elo weights use them.
 * GatheredInputs reads the merged runs once, keeping either every record or only the wanted keys,
 * in parallel arrays that share one index. It then builds a bucket index over the keys' top bits,
 * so that Find and Prefetch search only a slice. Gather or GatherAll must succeed before Find
 * gives answers.
 */
#include "import/pgn/pgn_merge_input.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "book/book_entry.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_part_file.h"

namespace vbm {

MergeInput MergeInputOf(const PgnPositionRecord& r, const PgnMergeOptions& o) {
  MergeInput in;
  const std::int32_t n = r.games();
  in.games = n;
  if (o.useWeights && n >= o.minOccurrence && n > 0) {
    // Unknown results count with draws: whole in the wins-and-draws mode, as half a point in the
    // Elo mode.
    const std::int32_t others = r.resultCounts[kDraw] + r.resultCounts[kUnknownResult];
    for (const int mover : {kWhite, kBlack}) {
      const std::int32_t wins = r.resultCounts[mover == kWhite ? kWhiteWon : kBlackWon];
      std::int32_t raw;
      if (o.weightMode == PgnWeightMode::kWinsAndDraws) {
        raw = wins + others;
      } else {
        const double score = wins + others / 2.0;
        // Performance above expectation in hundredths, averaged per game around 100: 4 games, 3
        // wins, expected sum 2.0 gives t = 100 and raw = (100 + 400) / 4 = 125; playing exactly to
        // expectation gives 100.
        const std::int64_t t = RoundClamped((score - r.expectedScoreSum.value()) * 100, INT32_MIN, INT32_MAX);
        raw = static_cast<std::int32_t>(DivideRounded(t + 100 * std::int64_t{n}, n));
      }
      in.rawWeights[static_cast<std::size_t>(mover)] = raw;
    }
  }
  if (o.useValues && r.valueCount >= 1) {
    in.hasAverage = true;
    in.average = r.valueSum.value() / r.valueCount;
  }
  return in;
}

BufferInputs::BufferInputs(const PgnBuffer& buffer, const PgnMergeOptions& options)
    : buffer_(buffer),
      options_(options),
      needSums_(options.useValues || (options.useWeights && options.weightMode == PgnWeightMode::kEloPerformance)) {}

std::optional<MergeInput> BufferInputs::Find(const Hash8& position) const {
  const std::optional<PgnPositionRecord> r = buffer_.Find(position, needSums_);
  if (!r) return std::nullopt;
  return MergeInputOf(*r, options_);
}

std::size_t GatheredInputs::BytesPerPosition(const PgnMergeOptions& options) {
  // The cost of one entry across the parallel arrays; the bucket index is not counted.
  return sizeof(std::uint64_t) + sizeof(std::int32_t) + (options.useWeights ? sizeof(std::array<std::int32_t, 2>) : 0) +
         (options.useValues ? sizeof(double) : 0);
}

bool GatheredInputs::Gather(const PgnBuffer& buffer, std::vector<std::uint64_t> wanted, std::string& error) {
  // Sorted and without repeats, so Collect can step through the list once, alongside records that
  // it takes to arrive in ascending key order.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // The wanted keys found in the runs are kept in place, at the front of the same list.
  keys_ = std::move(wanted);
  return Collect(buffer, true, keys_.size(), error);
}

bool GatheredInputs::GatherAll(const PgnBuffer& buffer, std::size_t expected, std::string& error) {
  keys_.clear();
  keys_.reserve(expected);
  return Collect(buffer, false, expected, error);
}

bool GatheredInputs::Collect(const PgnBuffer& buffer, bool onlyListed, std::size_t expected, std::string& error) {
  PgnPartMerge merge;
  if (!merge.Open(buffer.runs().RecordPaths(), {}, nullptr)) {
    error = merge.error();
    return false;
  }
  games_.reserve(expected);
  if (options_.useWeights) rawWeights_.reserve(expected);
  if (options_.useValues) averages_.reserve(expected);
  const std::size_t listed = onlyListed ? keys_.size() : 0;
  std::size_t next = 0;
  std::size_t kept = 0;
  PgnPositionRecord r;
  while (merge.NextRecord(r)) {
    ++positions_;
    const std::uint64_t key = KeyNumber(r.key.data());
    if (onlyListed) {
      while (next < listed && keys_[next] < key) ++next;
      if (next == listed || keys_[next] != key) continue;
      // kept never passes next, so this overwrite never touches a listed key that is still to be
      // matched.
      keys_[kept++] = key;
    } else {
      keys_.push_back(key);
    }
    const MergeInput in = MergeInputOf(r, options_);
    games_.push_back(in.games);
    if (options_.useWeights) rawWeights_.push_back(in.rawWeights);
    // NaN marks "no average"; Find turns it back into hasAverage false.
    if (options_.useValues) averages_.push_back(in.hasAverage ? in.average : std::nan(""));
  }
  if (!merge.error().empty()) {
    error = merge.error();
    return false;
  }
  if (onlyListed) keys_.resize(kept);
  // One start per top-bits value plus a final one equal to keys_.size(). Bucket p covers
  // [bucketStart_[p], bucketStart_[p+1]), so keys with top bits 3 lie between bucketStart_[3] and
  // bucketStart_[4].
  bucketStart_.assign((std::size_t{1} << kIndexBits) + 1, 0);
  std::size_t i = 0;
  for (std::size_t p = 0; p < bucketStart_.size(); ++p) {
    while (i < keys_.size() && (keys_[i] >> (64 - kIndexBits)) < p) ++i;
    bucketStart_[p] = static_cast<std::uint32_t>(i);
  }
  return true;
}

std::pair<std::size_t, std::size_t> GatheredInputs::Bucket(std::uint64_t key) const {
  // p is at most 65535, so p + 1 stays inside the 65537 starts.
  const std::size_t p = key >> (64 - kIndexBits);
  return {bucketStart_[p], bucketStart_[p + 1]};
}

void GatheredInputs::Prefetch(const Hash8& position) const {
  if (keys_.empty()) return;
  const auto [lo, hi] = Bucket(KeyNumber(position.data()));
  // Loads the middle of the bucket, about where lower_bound first probes.
  if (lo < hi) __builtin_prefetch(&keys_[lo + (hi - lo) / 2]);
}

std::optional<MergeInput> GatheredInputs::Find(const Hash8& position) const {
  // Also keeps Bucket from reading bucketStart_ before Collect has built it.
  if (keys_.empty()) return std::nullopt;
  const std::uint64_t key = KeyNumber(position.data());
  const auto [lo, hi] = Bucket(key);
  const auto it = std::lower_bound(keys_.begin() + static_cast<std::ptrdiff_t>(lo),
                                   keys_.begin() + static_cast<std::ptrdiff_t>(hi), key);
  if (it == keys_.begin() + static_cast<std::ptrdiff_t>(hi) || *it != key) return std::nullopt;
  const auto i = static_cast<std::size_t>(it - keys_.begin());
  MergeInput in;
  in.games = games_[i];
  if (options_.useWeights) in.rawWeights = rawWeights_[i];
  if (options_.useValues && !std::isnan(averages_[i])) {
    in.hasAverage = true;
    in.average = averages_[i];
  }
  return in;
}

}  // namespace vbm
