#include "import/pgn/pgn_merge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/run_guards.h"
#include "import/pgn/pgn_evidence.h"
#include "import/pgn/pgn_merge_input.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_part_file.h"
#include "import/pgn/pgn_spill.h"
#include "walk/walk_run.h"

namespace vbm {

namespace {

// Flags a user sets by hand; the merge spares entries carrying any of them unless told otherwise.
constexpr std::uint8_t kManualFlags = kPriorityFlags | kNeverFlags | kFlagFlag;
constexpr auto kReportInterval = std::chrono::milliseconds(50);
constexpr int kMovesPerClockReading = 64;

// One merged move of a walked position.
struct Slot {
  std::int32_t entryIndex = -1;  // its book entry when merged, else -1
  bool isNew = false;
  bool spared = false;  // carries manual flags: its weight only counts as an old weight
  std::int32_t rawWeight = 0;
};

// What a walked step asks of the merge, recorded on the walk's thread and applied in the same
// order on the merge's own: the walk goes on to its next position meanwhile.
struct MergeEvent {
  enum class Kind : std::uint8_t { kEnter, kMove, kLeave } kind = Kind::kEnter;
  std::uint8_t sideToMove = 0;  // kMove: the side to move after the move
  std::int32_t entry = -1;      // kMove: the move's book entry
  Hash8 after{};                // kMove: the position after the move
};

// The merge itself: moves merged with the statistics of the positions they lead to, and each
// position's weight step once its moves are done.
class MergeSteps {
 public:
  MergeSteps(Book& book, const MergeInputs& inputs, const PgnMergeOptions& options)
      : book_(book), inputs_(inputs), o_(options) {}

  void Apply(const MergeEvent& event) {
    switch (event.kind) {
      // One slot list per depth of the walk, kept for reuse by the next position at that depth.
      case MergeEvent::Kind::kEnter:
        if (depth_ == positions_.size()) positions_.emplace_back();
        positions_[depth_++].clear();
        break;
      case MergeEvent::Kind::kMove: MergeMove(event); break;
      case MergeEvent::Kind::kLeave:
        if (o_.useWeights) WeightStep(positions_[depth_ - 1]);
        --depth_;
        break;
    }
  }

  std::int64_t processed() const { return processed_.load(std::memory_order_relaxed); }

  // Starts loading what applying `event` will look up in the buffer.
  void Prefetch(const MergeEvent& event) const {
    if (event.kind == MergeEvent::Kind::kMove) inputs_.Prefetch(event.after);
  }

 private:
  // A merged move adds a slot to its position's list for the weight step. Without weights the
  // walk reports no positions, only moves, and the slot is not kept.
  void MergeMove(const MergeEvent& event) {
    const std::optional<MergeInput> found = inputs_.Find(event.after);
    if (!found) return;
    const MergeInput& in = *found;
    const std::int32_t entry = event.entry;
    Slot unkept;
    Slot& slot = o_.useWeights ? positions_[depth_ - 1].emplace_back() : unkept;
    BookEntry& e = book_[entry];
    slot.entryIndex = entry;
    slot.isNew = e.flags == kNewFromPgnMarker;
    if (slot.isNew) {
      e.flags = 0;
      e.weight = 1;
    }
    slot.spared = !o_.editManual && (e.flags & kManualFlags) != 0;
    processed_.fetch_add(1, std::memory_order_relaxed);

    if (in.games < o_.minOccurrence) return;
    const int mover = 1 - event.sideToMove;
    if (o_.useWeights) slot.rawWeight = in.rawWeights[static_cast<std::size_t>(mover)];
    if (slot.spared) return;

    if (o_.useValues && in.hasAverage) {
      const double blended = e.value == kNoValue
                                 ? in.average
                                 : (in.average * (100 - o_.valueRelevance) + e.value * o_.valueRelevance) / 100.0;
      e.value = static_cast<std::int16_t>(RoundClamped(blended, -32767, 32767));
    }
    if (o_.setFlags && (o_.flagScope == PgnFlagScope::kAllMoves || slot.isNew)) {
      if (o_.chosenFlags & (kPriorityFlags | kNeverFlags)) {
        e.flags &= kFlagFlag;
      }
      e.flags |= o_.chosenFlags & kManualFlags;
    }
    // The side to move after a black move is white.
    if (slot.isNew && ((o_.disableColour == PgnDisableColour::kBlack && event.sideToMove == kWhite) ||
                       (o_.disableColour == PgnDisableColour::kWhite && event.sideToMove == kBlack))) {
      e.weight = 0;
    }
  }

  // Scales the position's raw weights so that the largest maps to the largest weight its merged
  // moves already have, or to 255 when that is at most 1.
  void WeightStep(std::vector<Slot>& slots) {
    std::int64_t maxRaw = 0;
    std::int64_t maxOld = 0;
    for (;;) {
      maxRaw = 0;
      maxOld = 0;
      bool tooLarge = false;
      for (const Slot& slot : slots) {
        if (slot.entryIndex < 0) continue;
        maxRaw = std::max<std::int64_t>(maxRaw, slot.rawWeight);
        maxOld = std::max<std::int64_t>(maxOld, book_[slot.entryIndex].weight);
        tooLarge = tooLarge || slot.rawWeight > 255;
      }
      if (!tooLarge) break;
      for (Slot& slot : slots) slot.rawWeight = static_cast<std::int32_t>(DivideRounded(slot.rawWeight, 2));
    }
    // ratio = maxOld / maxRaw, or 1 when no move has a raw weight. Merged moves without a weight
    // scale of their own (all new, at weight 1, or old ones at 1 or 0) take the byte's whole
    // range instead: scaled to a top weight of 1, every move seen in less than half the games of
    // the top move would be disabled, and a book built from games would lose their proportions.
    const std::int64_t top = maxOld <= 1 ? 255 : maxOld;
    const std::int64_t ratioNum = maxRaw > 0 ? top : 1;
    const std::int64_t ratioDen = maxRaw > 0 ? maxRaw : 1;
    for (const Slot& slot : slots) {
      if (slot.entryIndex < 0 || slot.spared) continue;
      BookEntry& e = book_[slot.entryIndex];
      if (e.weight == 0) continue;
      std::int64_t weight;
      if (slot.isNew) {
        weight = DivideRounded(slot.rawWeight * ratioNum, ratioDen);
      } else {
        const std::int64_t rel = o_.weightRelevance;
        weight = DivideRounded(e.weight * rel * ratioDen + slot.rawWeight * ratioNum * (100 - rel), 100 * ratioDen);
      }
      e.weight = static_cast<std::uint8_t>(std::clamp<std::int64_t>(weight, 0, 255));
    }
  }

  Book& book_;
  const MergeInputs& inputs_;
  const PgnMergeOptions& o_;
  std::vector<std::vector<Slot>> positions_;
  std::size_t depth_ = 0;  // positions_[0, depth_) belong to the positions being walked
  std::atomic<std::int64_t> processed_ = 0;
};

// Runs MergeSteps on a thread of its own, fed in blocks of events.
class MergeWorker {
 public:
  explicit MergeWorker(MergeSteps& steps) : steps_(steps), thread_([this] { Run(); }) {}
  ~MergeWorker() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  MergeWorker(const MergeWorker&) = delete;
  MergeWorker& operator=(const MergeWorker&) = delete;

  void Push(const MergeEvent& event) {
    filling_.push_back(event);
    if (filling_.size() >= kBlockEvents) Hand();
  }

  // Hands over what is left and waits until every event is applied; rethrows a failure.
  void Finish() {
    Hand();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !applying_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr std::size_t kBlockEvents = 4096;
  static constexpr std::size_t kMostBlocksQueued = 8;

  void Hand() {
    if (filling_.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMostBlocksQueued || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(filling_));
    filling_.clear();
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      std::vector<MergeEvent> block = std::move(queue_.front());
      queue_.pop_front();
      applying_ = true;
      lock.unlock();
      changed_.notify_all();
      try {
        // The buffer lookups of the moves a few events ahead are started early, so that their
        // cache misses overlap.
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < block.size(); ++i) {
          if (i + kAhead < block.size()) steps_.Prefetch(block[i + kAhead]);
          steps_.Apply(block[i]);
        }
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        applying_ = false;
        changed_.notify_all();
        return;
      }
      block.clear();
      lock.lock();
      spare_.push_back(std::move(block));
      applying_ = false;
      changed_.notify_all();
    }
  }

  MergeSteps& steps_;
  std::vector<MergeEvent> filling_;  // the walk's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<MergeEvent>> queue_;
  std::vector<std::vector<MergeEvent>> spare_;
  bool applying_ = false;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The walk's side: a visitor that records events for the worker, and shows progress from the
// worker's count.
class Merger : public WalkVisitor {
 public:
  Merger(RunContext& session, const MergeInputs& inputs, const PgnMergeOptions& options, const PgnProgress& progress)
      : session_(session),
        steps_(session.writableBook(), inputs, options),
        weightStep_(options.useWeights),
        records_(std::max<std::int64_t>(inputs.positions(), 1)),
        progress_(progress) {}

  // Positions matter only to the weight step: without it every event a position would send is one
  // more for the worker to take over from this thread.
  void EnterPosition() override {
    if (weightStep_) worker_.Push(MergeEvent{MergeEvent::Kind::kEnter});
  }
  void ReturnFromMove(const WalkMove& move) override {
    // The board shows the position the move was played in; the side to move after it is the other.
    const auto sideAfter = static_cast<std::uint8_t>(1 - session_.position().sideToMove);
    worker_.Push(MergeEvent{MergeEvent::Kind::kMove, sideAfter, move.entry, move.after});
    Report(false);
  }
  void LeavePosition(bool /*leaf*/) override {
    if (weightStep_) worker_.Push(MergeEvent{MergeEvent::Kind::kLeave});
  }
  // Everything merged before the walk's caller looks at the book again.
  void WalkEnded() override { worker_.Finish(); }

  std::int64_t processed() const { return steps_.processed(); }

  void Report(bool force) {
    // The clock is read only every few dozen moves: a merged move costs less than reading it.
    if (!progress_ || (!force && ++sinceClock_ < kMovesPerClockReading)) return;
    sinceClock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastReport_ < kReportInterval) return;
    lastReport_ = now;
    progress_(2, static_cast<int>(std::min<std::int64_t>(DivideRounded(processed() * 100, records_), 1 << 30)));
  }

 private:
  RunContext& session_;
  MergeSteps steps_;
  const bool weightStep_;
  const std::int64_t records_;
  const PgnProgress& progress_;
  std::chrono::steady_clock::time_point lastReport_{};
  int sinceClock_ = 0;
  MergeWorker worker_{steps_};  // last: stopped before the steps it applies go
};

// The positions the merge walk will ask for: those the book's moves lead to, each once (the walk
// enters every entry once at most).
class WantedPositions : public WalkVisitor {
 public:
  explicit WantedPositions(std::size_t entries) { keys_.reserve(entries); }
  void ReturnFromMove(const WalkMove& move) override { keys_.push_back(KeyNumber(move.after.data())); }
  std::vector<std::uint64_t> Take() { return std::move(keys_); }

 private:
  std::vector<std::uint64_t> keys_;
};

// The records the buffer's runs hold together, as their headers say (a position in several runs
// counts in each); a run that cannot be opened counts as too many, and the gathering reports it.
std::uint64_t RecordsInRuns(const PgnBuffer& buffer) {
  std::uint64_t records = 0;
  for (const std::string& path : buffer.runs().RecordPaths()) {
    PgnPartReader reader;
    if (!reader.Open(path, nullptr)) return ~std::uint64_t{0};
    records += reader.recordCount();
  }
  return records;
}

// For a buffer written out to runs: a first walk notes the positions the merge will ask for, and
// only their inputs are gathered from the runs. Null when cancelled or a run cannot be read
// (`error` set).
std::unique_ptr<MergeInputs> GatherFromRuns(RunContext& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                                            std::string& error) {
  if (!SpillRest(buffer, error)) return nullptr;
  auto gathered = std::make_unique<GatheredInputs>(options);
  // When what the merge keeps of every position of the runs fits in the buffer's memory (parts
  // read elsewhere, or a reading that only just went over), it keeps them all: no first walk.
  const std::uint64_t records = RecordsInRuns(buffer);
  if (records <= buffer.memoryLimit() / GatheredInputs::BytesPerPosition(options)) {
    if (!gathered->GatherAll(buffer, static_cast<std::size_t>(records), error)) return nullptr;
    return gathered;
  }
  WantedPositions wanted(static_cast<std::size_t>(session.book().entryCount()));
  session.SetStartPosition();
  {
    // This walk changes nothing, so it reports nothing either.
    WalkRun run(session);
    run.Walk(wanted);
    run.End();
  }
  if (session.cancelRequested()) return nullptr;
  if (!gathered->Gather(buffer, wanted.Take(), error)) return nullptr;
  return gathered;
}

}  // namespace

PgnMergeReport MergePgnInputs(RunContext& session, const MergeInputs& inputs, const PgnMergeOptions& options,
                              const PgnProgress& progress) {
  const UndoableRun undoable(session);
  if (undoable.declined()) return {};
  PgnMergeReport report;
  // Nested in MergePgnBuffer's run, this one only counts: a cancel still stops both.
  CancellableRun cancellable(session);
  Merger merger(session, inputs, options, progress);
  session.SetStartPosition();
  {
    WalkRun run(session);
    report.cancelled = run.Walk(merger).cancelled;
    // The window's list shows the merged weights and values.
    if (!session.cancelRequested()) session.RefreshMoveList();
    run.Report("");
    run.End();
  }
  merger.Report(true);
  report.ran = true;
  report.processed = merger.processed();
  report.positions = inputs.positions();
  return report;
}

PgnMergeReport MergePgnBuffer(RunContext& session, PgnBuffer& buffer, const PgnMergeOptions& options,
                              const PgnProgress& progress) {
  // The statistics the import leaves beside the book and the merge's changes are one undo step.
  const UndoableRun undoable(session);
  if (undoable.declined()) return {};
  // Both walks of a buffer with runs are one run: a cancel in the first stops the second.
  CancellableRun cancellable(session);
  if (progress) progress(2, 0);
  std::unique_ptr<MergeInputs> inputs;
  PgnMergeReport report;
  if (buffer.spilled()) {
    inputs = GatherFromRuns(session, buffer, options, report.error);
  } else {
    inputs = std::make_unique<BufferInputs>(buffer, options);
  }
  std::vector<BookStats::Item> evidence;
  if (inputs && !CollectEvidence(buffer, evidence, report.error)) inputs.reset();
  if (!inputs) {
    if (!report.error.empty()) session.frontEnd().ShowMessage(report.error, Buttons::kOk);
    return report;
  }
  session.AddStats(std::move(evidence));
  return MergePgnInputs(session, *inputs, options, progress);
}

}  // namespace vbm
