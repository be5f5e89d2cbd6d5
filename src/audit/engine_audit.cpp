/*
 * Runs the engine audit on a run context. It finds the engine, opens the evaluation cache and
 * walks the book once into a tree. Each leaf keeps its book value, takes one from the cache, or is
 * searched by a pool of engines. Then MiniMax backs the values up, and the moves that drop below
 * the best move of their position are listed. The Audit class holds one run's shared state (tree,
 * cache, job lists and summary); Run calls its steps in a fixed order, and each step may end the
 * audit early. Every outcome after the checks appends notes and a summary line to the report.
 */
#include "audit/engine_audit.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "audit/audit_drops.h"
#include "audit/audit_walk.h"
#include "chess/position.h"
#include "core/run_guards.h"
#include "core/settings.h"
#include "audit/audit_report.h"
#include "engine/engine_pool.h"
#include "engine/eval_cache.h"
#include "platform/paths.h"

namespace vbm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgressCaption = "Engine Audit";
constexpr std::chrono::milliseconds kDefaultTimeout{60'000};
constexpr std::chrono::milliseconds kShortestTimeout{1'000};

std::string TitleLine(const AuditOptions& o, int engines, const std::string& gameLine) {
  // With one engine the title reads "1 engine", otherwise for example "4 engines".
  std::string title =
      "Engine Audit, " + o.limit.Text() + ", " + std::to_string(engines) + (engines == 1 ? " engine" : " engines");
  if (!gameLine.empty()) title += ", from " + gameLine;
  return title;
}

// " (timeout 2, engine ended 1)": the reasons that occurred; nothing when no leaf failed.
std::string FailureReasons(const AuditSummary& s) {
  std::string text;
  // Reasons with a count of 0 are skipped: timeout 2, engine ended 0 and no score 1 give "
  // (timeout 2, no score 1)".
  const std::pair<const char*, std::int64_t> reasons[] = {
      {"timeout", s.failedTimeout}, {"engine ended", s.failedEnded}, {"no score", s.failedNoScore}};
  for (const auto& [name, count] : reasons) {
    if (count == 0) continue;
    text += (text.empty() ? " (" : ", ") + std::string(name) + " " + std::to_string(count);
  }
  return text.empty() ? text : text + ")";
}

std::string Fixed(double value) {
  char text[32];
  // Two decimals, so 3.14159 gives "3.14".
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The audit's steps on one session, in order; each step returns false when the audit ends there.
class Audit {
 public:
  Audit(RunContext& run, const AuditOptions& options) : s_(run), o_(options) {}

  AuditSummary Run() {
    // A missing engine or an unusable cache ends the audit after its message, before anything is
    // added to the report.
    if (!FindEngine() || !OpenCache()) return summary_;
    // The title shows at least one engine even when the options ask for 0.
    const std::string title = TitleLine(o_, std::max(o_.engines, 1), TrimSpaces(s_.gameLine()));
    const std::string& shown = s_.reportText();
    // The title starts on a line of its own even if the earlier report text does not end in a
    // newline.
    if (!shown.empty() && shown.back() != '\n') s_.AppendReport("\n");
    s_.AppendReport(title + "\n");
    const LineStart start = LineStartOf(s_);

    tree_ = CollectAuditTree(s_);
    summary_.leaves = static_cast<std::int64_t>(tree_.leaves.size());
    // A cancelled walk leaves an incomplete tree, so nothing is evaluated or backed up.
    if (tree_.cancelled) return Cancelled();
    SortLeaves();
    // False only when the engines could not start; Refuse has then set kFailed and shown the
    // message, and no value was stored.
    if (!Evaluate()) return summary_;
    if (summary_.outcome == AuditOutcome::kCancelled) return Cancelled();
    if (summary_.outcome == AuditOutcome::kNoEngine) return NoEngineLeft();

    std::string jumps;
    // Leaves whose search failed keep the values they had; MiniMax works on whatever values the
    // leaves hold now.
    BackUpValues(s_, tree_, o_.jump, jumps);
    ShowNewValues();
    if (!jumps.empty()) {
      s_.AppendReport("MiniMax jumps of more than " + std::to_string(o_.jump) +
                      " centipawns (values left as they were):\n");
      s_.AppendReport(jumps);
    }
    // Drops are found on the values after MiniMax, so they reflect the scores just stored.
    const std::vector<AuditDrop> drops = FindDrops(tree_, s_.book(), o_.drop);
    summary_.drops = static_cast<std::int64_t>(drops.size());
    const std::string threshold = std::to_string(o_.drop) + " centipawns";
    if (drops.empty()) {
      s_.AppendReport("No drops of more than " + threshold + ".\n");
    } else {
      s_.AppendReport("Drops of more than " + threshold + ", largest first:\n");
      DropLines lines(tree_, start);
      for (const AuditDrop& d : drops) {
        s_.AppendReport(lines.Text(d));
        s_.AppendReport("\n");
      }
    }
    summary_.outcome = AuditOutcome::kFinished;
    s_.AppendReport(CacheNote() + AuditSummaryText(summary_) + "\n\n\n");
    return summary_;
  }

 private:
  bool Refuse(const std::string& message) {
    s_.frontEnd().ShowMessage(message, Buttons::kOk);
    summary_.outcome = AuditOutcome::kFailed;
    return false;
  }

  bool FindEngine() {
    // An engine path in the options overrides the EnginePath setting.
    path_ = o_.enginePath.empty() ? ReadSetting("EnginePath", "") : o_.enginePath;
    if (path_.empty()) return Refuse("ERROR: Specify \"EnginePath\" in the settings.ini file!");
    if (!FileExists(path_)) return Refuse("ERROR: File \"" + path_ + "\" doesn't exist!");
    return true;
  }

  // A book that was never saved has no place for a cache: it is audited without one.
  bool OpenCache() {
    if (s_.bookPath().empty()) return true;
    const std::string path = EvalCachePath(s_.bookPath());
    switch (cache_.Open(path)) {
      case EvalCache::Status::kOk: return true;
      case EvalCache::Status::kNotACache: return Refuse("ERROR: " + path + " is not an evaluation cache!");
      case EvalCache::Status::kFailed: return Refuse("ERROR: Couldn't open " + path + "!\r\n" + cache_.reason());
    }
    // Reached only for a status value outside the three handled above.
    return true;
  }

  // Each leaf is kept as it is, taken from the cache, or handed to an engine.
  void SortLeaves() {
    for (std::size_t i = 0; i < tree_.leaves.size(); ++i) {
      const AuditLeaf& leaf = tree_.leaves[i];
      // With keepValues, a leaf is kept only when every move leading to it already has a value; if
      // one lacks it, the whole leaf is evaluated.
      if (o_.keepValues && std::all_of(leaf.moves.begin(), leaf.moves.end(),
                                       [this](std::int32_t m) { return s_.book()[EntryOf(m)].value != kNoValue; })) {
        ++summary_.kept;
        continue;
      }
      // With redo the cache is not looked up, so every leaf not kept goes to the engines, and
      // their results are still appended to the cache.
      const std::optional<std::int16_t> cached = o_.redo ? std::nullopt : cache_.Find(leaf.hash, o_.limit);
      if (cached) {
        cached_.emplace_back(i, *cached);
      } else {
        jobs_.push_back(i);
        // jobs_ and fens_ grow together, so job n is leaf jobs_[n] with position fens_[n], the
        // index the pool reports back.
        fens_.push_back(ToFen(leaf.position));
      }
    }
  }

  std::int32_t EntryOf(std::int32_t move) const { return tree_.moves[static_cast<std::size_t>(move)].entry; }

  // The engine's score of the leaf position becomes the value of the moves leading there.
  void Store(std::size_t leaf, const UciScore& score) { StoreValue(leaf, BookValueOfScore(score)); }
  void StoreValue(std::size_t leaf, std::int16_t value) {
    for (std::int32_t m : tree_.leaves[leaf].moves) {
      BookEntry& e = s_.writableBook()[EntryOf(m)];
      // The keepValues check is repeated per move, so a leaf evaluated for one valueless move
      // leaves the valued moves of its transpositions alone.
      if (o_.keepValues && e.value != kNoValue) continue;
      e.value = value;
      // Each entry written counts as one change.
      s_.CountChanges(1);
    }
  }

  // False when the engines could not be started (nothing changed then).
  bool Evaluate() {
    const auto stop = [this] { return s_.ProcessEventsAndCheckCancel(); };
    // The pool gets the audit's settings; 3 jobs with 8 engines asked start 3 engines, and asking
    // for 0 still gives 1.
    EnginePoolSettings settings;
    settings.path = path_;
    // No more engines than leaves to evaluate: each one costs a start.
    settings.engines =
        static_cast<int>(std::clamp<std::size_t>(jobs_.size(), 1, static_cast<std::size_t>(std::max(o_.engines, 1))));
    settings.threads = o_.threads;
    settings.hashMb = o_.hashMb;
    settings.limit = o_.limit;
    settings.timeout = LeafTimeout(o_);
    EnginePool pool(settings);
    // With no jobs no engine is started, so an audit answered wholly by the book and the cache
    // needs no engine process.
    if (!jobs_.empty()) {
      switch (pool.Start(stop)) {
        case EnginePool::StartOutcome::kReady: break;
        // Cancelled during start-up: returning true with kCancelled sends Run to its cancel path;
        // no value was stored yet.
        case EnginePool::StartOutcome::kStopped: summary_.outcome = AuditOutcome::kCancelled; return true;
        case EnginePool::StartOutcome::kFailed: return Refuse(pool.message());
      }
    }
    // The cache's scores are the engine's, from the side to move: the move's value is the negation.
    for (const auto& [leaf, score] : cached_) StoreValue(leaf, static_cast<std::int16_t>(-score));
    summary_.fromCache = static_cast<std::int64_t>(cached_.size());
    // Cached scores are stored and nothing is left to search.
    if (jobs_.empty()) return true;

    FrontEnd& fe = s_.frontEnd();
    const auto total = static_cast<std::int64_t>(jobs_.size());
    std::int64_t finished = 0;
    fe.Progress(kProgressCaption, 0, total);
    const Clock::time_point began = Clock::now();
    // Search calls back once per finished job with its index; `stop` lets the front end process
    // events and cancel.
    const EnginePool::SearchOutcome outcome = pool.Search(
        fens_,
        [&](std::size_t job, const SearchResult& result) {
          const std::size_t leaf = jobs_[job];
          if (result.scored) {
            Store(leaf, result.score);
            // The cache takes the score from the side to move, the negation of the move's value,
            // the same way cached scores are read back above.
            if (!cache_.Append(tree_.leaves[leaf].hash, o_.limit,
                               static_cast<std::int16_t>(-BookValueOfScore(result.score))) &&
                !s_.bookPath().empty()) {
              cacheTrouble_ = cache_.reason();
            }
            ++summary_.evaluated;
          } else {
            ++summary_.failed;
            switch (result.failure) {
              case SearchFailure::kTimeout: ++summary_.failedTimeout; break;
              case SearchFailure::kNoScore: ++summary_.failedNoScore; break;
              case SearchFailure::kEnded:
              // A failure reported as kNone is counted with the ended engines.
              case SearchFailure::kNone: ++summary_.failedEnded; break;
            }
          }
          fe.Progress(kProgressCaption, ++finished, total);
        },
        stop);
    // Engine time is the wall-clock span of the whole search, not a sum over engines; the summary
    // divides the evaluated leaves by it.
    summary_.engineSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    pool.Shutdown();
    cache_.Close();
    for (const std::string& note : pool.notes()) s_.AppendReport(note + "\n");
    // A stopped search may leave the bar short of its end; it is filled so the progress display
    // ends complete.
    if (finished < total) fe.Progress(kProgressCaption, total, total);
    if (outcome == EnginePool::SearchOutcome::kStopped) summary_.outcome = AuditOutcome::kCancelled;
    if (outcome == EnginePool::SearchOutcome::kNoEngineLeft) {
      summary_.outcome = AuditOutcome::kNoEngine;
      // The leaves that never reported back, neither scored nor failed.
      unevaluated_ = total - finished;
    }
    return true;
  }

  AuditSummary Cancelled() {
    summary_.outcome = AuditOutcome::kCancelled;
    // Values from the cache or the engines may already be stored, so the move list is refreshed
    // even on cancel.
    s_.AppendReport("Audit cancelled!\n" + CacheNote() + AuditSummaryText(summary_) + "\n\n\n");
    ShowNewValues();
    return summary_;
  }

  // Kept as after Cancel: MiniMax does not run on a book that was only partly evaluated.
  AuditSummary NoEngineLeft() {
    s_.AppendReport("Audit stopped early: no engine is left; " + std::to_string(unevaluated_) +
                    (unevaluated_ == 1 ? " leaf was" : " leaves were") + " not evaluated.\n" + CacheNote() +
                    AuditSummaryText(summary_) + "\n\n\n");
    ShowNewValues();
    return summary_;
  }

  // The book move list shows the values as they are now.
  void ShowNewValues() { s_.RefreshMoveList(); }

  std::string CacheNote() const {
    std::string note;
    // For example 2 damaged records with 500 read give "held 2 damaged records; they were skipped,
    // the other 500 were read."
    if (const std::size_t damaged = cache_.recordsDamaged(); damaged > 0) {
      note += "The evaluation cache held " + std::to_string(damaged) +
              (damaged == 1 ? " damaged record; it was skipped" : " damaged records; they were skipped") +
              ", the other " + std::to_string(cache_.recordsRead()) + " were read.\n";
    }
    if (cache_.bytesDropped() > 0) {
      note += "The evaluation cache ended in a torn record (" + std::to_string(cache_.bytesDropped()) +
              " bytes, most likely left by a run that was killed); it was cut off.\n";
    }
    if (!cacheTrouble_.empty()) {
      note += "The evaluation cache could not be written (" + cacheTrouble_ + "); the book has the values.\n";
    }
    return note;
  }

  RunContext& s_;
  const AuditOptions& o_;
  std::string path_;
  EvalCache cache_;
  std::string cacheTrouble_;  // why the cache stopped taking records, if it did
  AuditTree tree_;
  std::vector<std::pair<std::size_t, std::int16_t>> cached_;  // leaf, score from the cache
  std::vector<std::size_t> jobs_;                             // leaves for the engines
  std::vector<std::string> fens_;                             // their positions, by job
  AuditSummary summary_;
  std::int64_t unevaluated_ = 0;  // leaves left when no engine was left
};

}  // namespace

// hardware_concurrency may return 0 when unknown; the count is never below 1.
int DefaultEngineCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

std::chrono::milliseconds LeafTimeout(const AuditOptions& o) {
  // A timeout given in the options always wins.
  if (o.timeout.count() > 0) return o.timeout;
  // Other limit kinds have no time to scale, so each leaf gets 60 seconds.
  if (o.limit.kind != SearchLimit::Kind::kMovetime) return kDefaultTimeout;
  // Ten times the move time, with the amount capped at one day before multiplying, and never under
  // one second: movetime 50 gives 500 ms, raised to 1000; movetime 5000 gives 50000.
  const auto tenTimes =
      std::chrono::milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(o.limit.amount, 86'400'000) * 10));
  return std::max(tenTimes, kShortestTimeout);
}

std::string AuditSummaryText(const AuditSummary& s) {
  // Leaves per second is 0 when no engine time was spent, instead of dividing by zero.
  const double perSecond = s.engineSeconds > 0 ? static_cast<double>(s.evaluated) / s.engineSeconds : 0;
  return "Leaves: " + std::to_string(s.leaves) + ", evaluated: " + std::to_string(s.evaluated) +
         ", from the cache: " + std::to_string(s.fromCache) + ", kept: " + std::to_string(s.kept) +
         ", failed: " + std::to_string(s.failed) + FailureReasons(s) + ", engine time: " + Fixed(s.engineSeconds) +
         " s, leaves per second: " + Fixed(perSecond);
}

AuditSummary RunEngineAudit(RunContext& context, const AuditOptions& options) {
  CancellableRun run(context);
  const UndoableRun undoable(context);
  // If the undo question is declined, a default-built summary is returned and the report is not
  // shown.
  if (undoable.declined()) return {};
  context.ShowReport();
  return Audit(context, options).Run();
}

}  // namespace vbm
