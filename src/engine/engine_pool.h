// A pool of UCI engine processes that search many positions, each with the same limit.
//
// The engines are started once and kept: every position goes to the next free engine as
//   ucinewgame / position fen FEN / isready  ... readyok ...  go depth N (or nodes, movetime)
// and the final score before its "bestmove" is the position's result. The "isready" fence makes
// sure that nothing the engine printed before it took the position is read as part of the search.
//
// An engine that crashes, does not answer within the timeout, or ends a search without a score is
// killed, reaped and started again, and the position is tried once more (on whichever engine is
// free first); a second failure gives up on it. An engine is given up (retired, with a note saying
// why) when it fails kFailuresInRow searches in a row, or does not get ready again after a
// restart; with none left, the search stops and the positions not finished are not reported.
//
// Everything runs on the caller's thread: the pool waits on all engines' pipes at once with
// poll(2), never longer than kCheckInterval, so the caller's stop check (and the window's events
// it lets run) comes round often and nothing busy-waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/search_limit.h"
#include "engine/uci_info.h"

namespace vbm {

struct EnginePoolSettings {
  std::string path;
  int engines = 1;
  int threads = 1;  // sent as the UCI option Threads
  int hashMb = 64;  // sent as the UCI option Hash
  SearchLimit limit;
  // Per search, from handing the position over to "bestmove"; also for each handshake.
  std::chrono::milliseconds timeout{60'000};
};

// True when the run must stop (Cancel, Ctrl+C).
using StopCheck = std::function<bool()>;

// Why a search failed.
enum class SearchFailure : std::uint8_t {
  kNone,
  kTimeout,  // no answer within the timeout
  kEnded,    // the engine ended, crashed or closed its pipes
  kNoScore,  // "bestmove" came without a score before it
};
inline constexpr int kSearchFailureKinds = 4;

struct SearchResult {
  bool scored = false;  // false: the position failed twice
  UciScore score;
  SearchFailure failure = SearchFailure::kNone;  // of the last try, when it failed
};

class EnginePool {
 public:
  static constexpr std::chrono::milliseconds kCheckInterval{40};
  // An engine that fails this many searches in a row, without one success between, is given up:
  // it is broken for this work, and trying it again only costs the timeout each time.
  static constexpr int kFailuresInRow = 3;

  explicit EnginePool(EnginePoolSettings settings);
  ~EnginePool();  // Shutdown()
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  enum class StartOutcome { kReady, kFailed, kStopped };
  // Starts every engine and waits until each has answered "uciok" and, after the options,
  // "readyok". On kFailed no engine runs and `message()` holds the text for the user.
  StartOutcome Start(const StopCheck& stop);
  const std::string& message() const { return message_; }

  enum class SearchOutcome {
    kFinished,      // every position was reported
    kStopped,       // `stop` asked to stop
    kNoEngineLeft,  // every engine was given up (notes() says why)
  };
  // Searches every position (FEN text) once; `done(i, result)` is called for position i as soon as
  // it is finished or has failed. Unless every position was reported, the searches still running
  // or waiting are abandoned without a call, and the engines are shut down.
  using Done = std::function<void(std::size_t index, const SearchResult& result)>;
  SearchOutcome Search(const std::vector<std::string>& fens, const Done& done, const StopCheck& stop);

  // One line for each engine given up during a search, in order, saying why.
  const std::vector<std::string>& notes() const { return notes_; }

  // Tells every engine to quit, gives it a short grace, then kills and reaps what is left.
  void Shutdown();

  // Engines killed and started again since Start.
  int restarts() const { return restarts_; }
  // Engines running and usable now.
  int enginesAlive() const;

 private:
  struct Slot;
  enum class Failure { kNone, kStart, kHandshake };

  bool Launch(Slot& slot);
  void HandOver(Slot& slot, std::size_t job);
  void OnLine(Slot& slot, std::string_view line);
  // Waits for output or a deadline (at most kCheckInterval) and handles what came.
  void Pump();
  // Notes the first reason the slot failed for; Pump handles the failure once the reading is done.
  static void MarkFailed(Slot& slot, SearchFailure why);
  void Fail(Slot& slot);
  void Retire(Slot& slot, const std::string& why);
  // The failure as words: "did not answer within 3 s", "ended with exit status 1", ...
  std::string FailureText(const Slot& slot) const;
  void ReadFrom(Slot& slot);

  EnginePoolSettings settings_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::string message_;
  std::vector<std::string> notes_;
  int restarts_ = 0;

  // The run of one Search call.
  const std::vector<std::string>* fens_ = nullptr;
  const Done* done_ = nullptr;
  std::vector<std::size_t> waiting_;  // jobs not handed over yet, next at the back
  std::vector<std::uint8_t> attempts_;
  std::size_t finished_ = 0;
};

}  // namespace vbm
