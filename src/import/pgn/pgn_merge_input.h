// What the PGN merge takes from the statistics of the position a book move leads to, and where
// it finds them: in the buffer held in memory, or, for a buffer written out to runs, in a table
// of just the positions the walk will ask for, gathered from the merged runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_merge.h"

namespace vbm {

struct MergeInput {
  std::int32_t games = 0;
  std::array<std::int32_t, 2> rawWeights{};  // by the mover's colour; only with weights and enough games
  bool hasAverage = false;                   // only with values: evaluations were read
  double average = 0;                        // their average, centipawns
};

// The input the options ask of a record.
MergeInput MergeInputOf(const PgnPositionRecord& record, const PgnMergeOptions& options);

class MergeInputs {
 public:
  virtual ~MergeInputs() = default;
  // Starts loading what Find of `position` will look at.
  virtual void Prefetch(const Hash8& position) const = 0;
  virtual std::optional<MergeInput> Find(const Hash8& position) const = 0;
  // The positions of the buffer (for progress and summaries).
  virtual std::int64_t positions() const = 0;
};

// A buffer held in memory, looked up as the merge asks.
class BufferInputs : public MergeInputs {
 public:
  BufferInputs(const PgnBuffer& buffer, const PgnMergeOptions& options);
  void Prefetch(const Hash8& position) const override { buffer_.Prefetch(position); }
  std::optional<MergeInput> Find(const Hash8& position) const override;
  std::int64_t positions() const override { return buffer_.size(); }

 private:
  const PgnBuffer& buffer_;
  const PgnMergeOptions& options_;
  const bool needSums_;  // the options read the sums of evaluations or expectations
};

// The positions a walk asks for, with what the options need of each, from a buffer's runs.
class GatheredInputs : public MergeInputs {
 public:
  explicit GatheredInputs(const PgnMergeOptions& options) : options_(options) {}
  // Keeps the input of every position of `wanted` (keys as numbers, any order, repeats allowed)
  // that the runs of `buffer` hold; the buffer must hold nothing in memory. False with `error`
  // when a run cannot be read.
  bool Gather(const PgnBuffer& buffer, std::vector<std::uint64_t> wanted, std::string& error);
  // The same for every position the runs hold, room made for `expected` of them.
  bool GatherAll(const PgnBuffer& buffer, std::size_t expected, std::string& error);
  // What keeping one position takes.
  static std::size_t BytesPerPosition(const PgnMergeOptions& options);

  void Prefetch(const Hash8& position) const override;
  std::optional<MergeInput> Find(const Hash8& position) const override;
  std::int64_t positions() const override { return positions_; }

 private:
  static constexpr int kIndexBits = 16;
  // Keeps the positions of the runs: with `onlyListed` only those keys_ lists (ascending), which
  // shrinks to the ones found; else all of them, appended to keys_. Room for `expected` is made.
  bool Collect(const PgnBuffer& buffer, bool onlyListed, std::size_t expected, std::string& error);
  // Where the key's search starts and ends, by its top bits.
  std::pair<std::size_t, std::size_t> Bucket(std::uint64_t key) const;

  const PgnMergeOptions& options_;
  std::vector<std::uint64_t> keys_;  // ascending
  std::vector<std::int32_t> games_;
  std::vector<std::array<std::int32_t, 2>> rawWeights_;  // only with weights
  std::vector<double> averages_;                         // only with values; NaN when none was read
  std::vector<std::uint32_t> bucketStart_;
  std::int64_t positions_ = 0;
};

// The merge walk of MergePgnBuffer once it has the inputs; tests hand it inputs of their own.
PgnMergeReport MergePgnInputs(RunContext& session, const MergeInputs& inputs, const PgnMergeOptions& options,
                              const PgnProgress& progress = {});
PgnMergeReport MergePgnInputs(Session& session, const MergeInputs& inputs, const PgnMergeOptions& options,
                              const PgnProgress& progress = {});

}  // namespace vbm
