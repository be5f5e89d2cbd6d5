/*
 * Drives several UCI engine processes at once over a list of FEN positions, each engine in a slot
 * with its own state. A slot sends "uci", then the Threads and Hash options with "isready", and is
 * idle once "readyok" comes; a job is handed over as "ucinewgame", the position and "isready", and
 * the next "readyok" sends the go command, whose final score completes the job. Pump polls every
 * started engine, feeds complete lines to OnLine, then fails slots that are past their deadline or
 * marked failed. Fail queues a job again or reports it, and restarts an engine only while Search
 * runs, since done_ is set only then. Start must reach kReady before Search has idle slots to use.
 */
#include "engine/engine_pool.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/engine_process.h"

namespace vbm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadSlice = 64 * 1024;
// Reads from one engine per wake-up, so that a flooding engine cannot starve the others.
constexpr int kReadsPerWake = 8;
// With 2, a job that fails once is queued again and a second failure is reported to done as
// failed.
constexpr int kAttempts = 2;
// How long an engine whose output ended may take to be reaped by itself, so its exit status is known.
constexpr std::chrono::milliseconds kEndGrace{200};

constexpr const char* kNotReadyMessage = "ERROR: The engine did not answer \"uci\" and \"isready\"!";

// "  readyok extra" gives "readyok"; a blank line gives an empty word, which matches no awaited
// answer.
std::string_view FirstWord(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  return line.substr(0, line.find_first_of(" \t"));
}

// "3 s", "0.25 s".
std::string SecondsText(std::chrono::milliseconds ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
  return text;
}

}  // namespace

struct EnginePool::Slot {
  enum class State {
    kOff,
    kAwaitUciOk,    // "uci" sent
    kAwaitReadyOk,  // the options and "isready" sent
    kIdle,
    kPreparing,  // the position and "isready" sent
    kSearching,  // "go" sent
  };
  EngineProcess process;
  LineSplitter lines;
  SearchReader search;
  State state = State::kOff;
  // The time by which the awaited answer must come; Pump fails a waiting slot once it has passed.
  Clock::time_point deadline{};
  std::optional<std::size_t> job;
  bool failed = false;                       // noticed while reading; handled once the reading is done
  SearchFailure why = SearchFailure::kNone;  // the first reason noticed, with `failed`
  bool retired = false;                      // given up: not started again
  int failuresInRow = 0;                     // failed searches since its last good one
  SearchFailure lastWhy = SearchFailure::kNone;
  std::string lastFailure;  // the last failure in words

  // Only these states have a deadline that Pump checks.
  bool Waiting() const { return state != State::kOff && state != State::kIdle; }
  // Fail reads this before setting the state off, to tell a failed start-up from a failed search.
  bool Handshaking() const { return state == State::kAwaitUciOk || state == State::kAwaitReadyOk; }
};

EnginePool::EnginePool(EnginePoolSettings settings) : settings_(std::move(settings)) {}

EnginePool::~EnginePool() { Shutdown(); }

// Search ends with kNoEngineLeft once this is zero.
int EnginePool::enginesAlive() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const std::unique_ptr<Slot>& s) {
    return !s->retired && s->process.started();
  }));
}

// Clears the slot's line buffer and failure marks first; a process that cannot be started gives
// false with message_ set, while a failed "uci" write still gives true and leaves the slot marked
// failed to be handled later.
bool EnginePool::Launch(Slot& slot) {
  slot.lines.Reset();
  slot.failed = false;
  slot.why = SearchFailure::kNone;
  switch (slot.process.Start(settings_.path)) {
    case StartResult::kStarted: break;
    case StartResult::kPipeFailed: message_ = "CreatePipe failed Error!"; return false;
    case StartResult::kSpawnFailed: message_ = "Error while starting process!"; return false;
  }
  slot.state = Slot::State::kAwaitUciOk;
  slot.deadline = Clock::now() + settings_.timeout;
  if (!slot.process.WriteLine("uci")) MarkFailed(slot, SearchFailure::kEnded);
  return true;
}

EnginePool::StartOutcome EnginePool::Start(const StopCheck& stop) {
  // Old processes are told to quit and ended before their slots are dropped; an engines setting
  // below 1 still starts one.
  Shutdown();
  slots_.clear();
  message_.clear();
  notes_.clear();
  restarts_ = 0;
  done_ = nullptr;
  for (int i = 0; i < std::max(settings_.engines, 1); ++i) {
    slots_.push_back(std::make_unique<Slot>());
    if (!Launch(*slots_.back())) {
      Shutdown();
      return StartOutcome::kFailed;
    }
  }
  // Each pass checks failures before readiness and the stop check before pumping; a failure met in
  // Pump leaves the slot retired and off, since done_ is null here, and the next pass ends the
  // start.
  for (;;) {
    const bool anyFailed = std::any_of(slots_.begin(), slots_.end(), [](const std::unique_ptr<Slot>& s) {
      return s->failed || s->retired || s->state == Slot::State::kOff;
    });
    if (anyFailed) {
      message_ = kNotReadyMessage;
      // An engine that ended says so, with how it ended, rather than that it did not answer.
      for (const std::unique_ptr<Slot>& s : slots_) {
        if (s->lastWhy == SearchFailure::kEnded) {
          message_ = "ERROR: The engine " + s->lastFailure + " before it was ready!";
          break;
        }
      }
      Shutdown();
      return StartOutcome::kFailed;
    }
    const bool allReady = std::all_of(slots_.begin(), slots_.end(),
                                      [](const std::unique_ptr<Slot>& s) { return s->state == Slot::State::kIdle; });
    if (allReady) return StartOutcome::kReady;
    if (stop && stop()) {
      Shutdown();
      return StartOutcome::kStopped;
    }
    Pump();
  }
}

EnginePool::SearchOutcome EnginePool::Search(const std::vector<std::string>& fens, const Done& done,
                                             const StopCheck& stop) {
  fens_ = &fens;
  done_ = &done;
  attempts_.assign(fens.size(), 0);
  waiting_.resize(fens.size());
  // Reversed so back() yields job 0 first: three fens give [2, 1, 0]. A job that Fail pushes back
  // is therefore taken next.
  for (std::size_t i = 0; i < fens.size(); ++i) waiting_[i] = fens.size() - 1 - i;
  finished_ = 0;
  SearchOutcome outcome = SearchOutcome::kFinished;
  while (finished_ < fens.size()) {
    for (const std::unique_ptr<Slot>& slot : slots_) {
      if (waiting_.empty()) break;
      if (slot->retired || slot->state != Slot::State::kIdle) continue;
      const std::size_t job = waiting_.back();
      waiting_.pop_back();
      HandOver(*slot, job);
    }
    // HandOver may already fail and finish a job, so this is checked again before pumping.
    if (finished_ == fens.size()) break;
    if (enginesAlive() == 0) {
      outcome = SearchOutcome::kNoEngineLeft;  // nothing left to search with
      break;
    }
    Pump();
    if (stop && stop()) {
      outcome = SearchOutcome::kStopped;
      break;
    }
  }
  done_ = nullptr;
  fens_ = nullptr;
  waiting_.clear();
  // A finished search leaves the engines idle for another Search; a stopped one, or one with no
  // engine left, ends them all.
  if (outcome != SearchOutcome::kFinished) Shutdown();
  return outcome;
}

// The three commands go in one write, and the deadline set here is not renewed when go is sent, so
// settings_.timeout bounds preparation and search together. A failed write is handled at once: the
// job is queued again or reported, and the engine restarted or given up.
void EnginePool::HandOver(Slot& slot, std::size_t job) {
  slot.job = job;
  slot.state = Slot::State::kPreparing;
  slot.deadline = Clock::now() + settings_.timeout;
  if (!slot.process.WriteLine("ucinewgame\nposition fen " + (*fens_)[job] + "\nisready")) {
    MarkFailed(slot, SearchFailure::kEnded);
    Fail(slot);
  }
}

void EnginePool::OnLine(Slot& slot, std::string_view line) {
  using State = Slot::State;
  switch (slot.state) {
    case State::kAwaitUciOk:
      if (FirstWord(line) != "uciok") return;
      slot.state = State::kAwaitReadyOk;
      // A fresh deadline covers the options and the wait for "readyok".
      slot.deadline = Clock::now() + settings_.timeout;
      if (!slot.process.WriteLine("setoption name Threads value " + std::to_string(settings_.threads) +
                                  "\nsetoption name Hash value " + std::to_string(settings_.hashMb) + "\nisready")) {
        MarkFailed(slot, SearchFailure::kEnded);
      }
      return;
    case State::kAwaitReadyOk:
      if (FirstWord(line) == "readyok") slot.state = State::kIdle;
      return;
    case State::kPreparing:
      if (FirstWord(line) != "readyok") return;
      // A new reader per search, so lines of an earlier search do not count.
      slot.search = SearchReader();
      slot.state = State::kSearching;
      if (!slot.process.WriteLine(settings_.limit.GoCommand())) MarkFailed(slot, SearchFailure::kEnded);
      return;
    case State::kSearching: {
      // Ignored until the reader reports the search over.
      if (!slot.search.Line(line)) return;
      const std::optional<UciScore> score = slot.search.finalScore();
      if (!score) {
        MarkFailed(slot, SearchFailure::kNoScore);  // a search without a score is nonsense
        return;
      }
      const std::size_t job = *slot.job;
      slot.job.reset();
      slot.state = State::kIdle;
      // A good search ends the slot's run of failures.
      slot.failuresInRow = 0;
      ++finished_;
      if (done_ != nullptr) (*done_)(job, SearchResult{true, *score});
      return;
    }
    case State::kOff:
    case State::kIdle: return;
  }
}

void EnginePool::ReadFrom(Slot& slot) {
  // At most kReadsPerWake slices per call; it stops early when nothing waits or the slot is marked
  // failed, and after a failure the rest of the piece's lines are skipped.
  for (int i = 0; i < kReadsPerWake && !slot.failed; ++i) {
    const ReadResult r = slot.process.Read(kReadSlice);
    if (r.status == ReadStatus::kNothing) break;
    if (r.status != ReadStatus::kData) {
      MarkFailed(slot, SearchFailure::kEnded);  // it ended or crashed, or its pipe broke
      break;
    }
    slot.lines.Add(r.text, [&](std::string_view line) {
      if (!slot.failed) OnLine(slot, line);
    });
  }
}

void EnginePool::Pump() {
  // owners runs parallel to watched, so a poll entry's index finds its slot; a slot with queued
  // commands has two entries.
  std::vector<pollfd> watched;
  std::vector<Slot*> owners;
  const Clock::time_point now = Clock::now();
  // The wait is at most kCheckInterval and ends earlier at the nearest deadline of a waiting slot.
  Clock::time_point wake = now + kCheckInterval;
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (!slot->process.started()) continue;
    watched.push_back({slot->process.outputDescriptor(), POLLIN, 0});
    owners.push_back(slot.get());
    if (slot->process.HasQueuedInput()) {
      watched.push_back({slot->process.inputDescriptor(), POLLOUT, 0});
      owners.push_back(slot.get());
    }
    if (slot->Waiting()) wake = std::min(wake, slot->deadline);
  }
  // Rounded up so poll does not wake just before the deadline: 30.2 ms gives 31; a deadline
  // already past gives 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
  const int timeout = static_cast<int>(std::clamp<long long>(ms, 0, kCheckInterval.count()));
  if (::poll(watched.data(), watched.size(), timeout) > 0) {
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      Slot& slot = *owners[i];
      // The requested events tell an input entry from an output entry of the same slot.
      if (watched[i].events == POLLOUT) {
        slot.process.FlushInput();
      } else {
        ReadFrom(slot);
      }
    }
  }
  const Clock::time_point after = Clock::now();
  // Failures are handled only here, after all reading: deadlines passed during the poll are marked
  // first, then every marked slot goes through Fail.
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->Waiting() && after >= slot->deadline) MarkFailed(*slot, SearchFailure::kTimeout);
    if (slot->failed) Fail(*slot);
  }
}

void EnginePool::MarkFailed(Slot& slot, SearchFailure why) {
  if (slot.failed) return;
  slot.failed = true;
  slot.why = why;
}

std::string EnginePool::FailureText(const Slot& slot) const {
  switch (slot.lastWhy) {
    case SearchFailure::kTimeout: return "did not answer within " + SecondsText(settings_.timeout);
    case SearchFailure::kNoScore: return "ended a search without a score";
    case SearchFailure::kEnded:
    case SearchFailure::kNone: break;
  }
  // For an engine that ended, the process's own account of its end, when it has one.
  const std::string& ended = slot.process.endText();
  return ended.empty() ? "closed its output" : ended;
}

void EnginePool::Fail(Slot& slot) {
  const bool handshake = slot.Handshaking();
  // A failure with no reason counts as the engine ending.
  slot.lastWhy = slot.why == SearchFailure::kNone ? SearchFailure::kEnded : slot.why;
  // An engine that ended gets a moment to be reaped by itself, so that how it ended is known.
  slot.process.Terminate(slot.lastWhy == SearchFailure::kEnded ? kEndGrace : std::chrono::milliseconds(0));
  slot.lastFailure = FailureText(slot);
  // The slot is reset to off and unmarked so Launch can start it afresh.
  slot.lines.Reset();
  slot.state = Slot::State::kOff;
  slot.failed = false;
  slot.why = SearchFailure::kNone;
  ++slot.failuresInRow;
  if (slot.job) {
    const std::size_t job = *slot.job;
    slot.job.reset();
    if (++attempts_[job] < kAttempts) {
      waiting_.push_back(job);  // tried next, by whichever engine is free first
    } else {
      ++finished_;
      if (done_ != nullptr) (*done_)(job, SearchResult{false, UciScore{}, slot.lastWhy});
    }
  }
  // Only a search run restarts an engine; at the start a failure ends the start.
  if (done_ == nullptr) {
    slot.retired = true;
    return;
  }
  if (handshake) {
    // Started again and still not ready: no use starting it once more.
    Retire(slot, "after a restart it did not get ready: it " + slot.lastFailure);
    return;
  }
  if (slot.failuresInRow >= kFailuresInRow) {
    Retire(slot, "it failed " + std::to_string(slot.failuresInRow) + " searches in a row; the last time it " +
                     slot.lastFailure);
    return;
  }
  ++restarts_;
  // Launch leaves the start error in message_, which the note quotes.
  if (!Launch(slot)) Retire(slot, "it could not be started again (" + message_ + ")");
}

// With several slots the note names the engine by its 1-based position, such as "Engine 2 was
// given up: ..."; with one it says "The engine".
void EnginePool::Retire(Slot& slot, const std::string& why) {
  slot.retired = true;
  std::string name = "The engine";
  if (slots_.size() > 1) {
    const auto index = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s.get() == &slot; });
    name = "Engine " + std::to_string(index - slots_.begin() + 1);
  }
  notes_.push_back(name + " was given up: " + why + ".");
}

void EnginePool::Shutdown() {
  for (const std::unique_ptr<Slot>& slot : slots_) {
    if (slot->process.started()) slot->process.WriteLine("quit");
  }
  // Told all at once, they leave side by side; each wait below is then mostly already over.
  for (const std::unique_ptr<Slot>& slot : slots_) {
    slot->process.Terminate();
    slot->state = Slot::State::kOff;
    // Retired marks stay, and dropped jobs never reach done.
    slot->job.reset();
  }
}

}  // namespace vbm
