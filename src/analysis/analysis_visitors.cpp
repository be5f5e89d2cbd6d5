/*
 * Holds the walk visitors, each acting at the hooks the walk calls as it passes positions and
 * entries. The searches and the export look only at the entry or position in hand and append a
 * report line or a file record. MiniMax keeps one stack slot per position being walked, pushed on
 * entry and popped on leaving. It hands each finished position's negated best to the
 * ReturnFromMove of the move that led there, so it needs every EnterPosition paired with a
 * LeavePosition.
 */
#include "analysis/analysis_visitors.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "chess/moves.h"
#include "core/book_move_rows.h"
#include "core/run_context.h"
#include "platform/text.h"

namespace vbm {

namespace {

// "<game line> <move>\n", the move as its word reads (castling as e1h1).
void AppendEntryLine(RunContext& run, std::uint16_t word) {
  const Move m = MoveFromWord(word);
  std::string line(TrimChars(run.gameLine(), kSpaces));
  line += ' ';
  line += SquareToText(m.from);
  line += SquareToText(m.to);
  line += PromotionSuffix(m.promotion);
  line += '\n';
  run.AppendReport(line);
}

}  // namespace

EntrySearch::EntrySearch(RunContext& run, const AnalysisRequest& request)
    : s_(run), op_(request.operation), request_(request) {}

void EntrySearch::Entry(const WalkMove& move) {
  using enum AnalysisOperation;
  const BookEntry& e = s_.book()[move.entry];
  bool matches = false;
  switch (op_) {
    case kFindPositionMove: matches = std::equal(e.key, e.key + 8, request_.targetKey.begin()); break;
    // The comment number sits in the flags above the five low bits: flags 69 gives 69 / 32 = 2.
    case kFindComment: matches = e.flags / 32 == request_.comment; break;
    case kFindFlag: matches = (e.flags & kFlagFlag) != 0; break;
    case kFindDisabled: matches = e.weight == 0; break;
    default: break;
  }
  if (matches) AppendEntryLine(s_, move.word);
}

bool IsWeakMove(const PositionEvidence& e, bool moverIsWhite, int minGames, int belowPercent) {
  const std::uint64_t known = std::uint64_t{e.whiteWins} + e.draws + e.blackWins;
  if (e.games < static_cast<std::uint64_t>(std::max(minGames, 0)) || known == 0) return false;
  // Example: 3 white wins, 2 draws and 5 black wins, White to move: halfPoints 8, known 10; with
  // belowPercent 45 the test is 800 < 900, so 40 % counts as weak. Negative limits count as 0, and
  // a position with no known result never counts.
  const std::uint64_t halfPoints = 2 * std::uint64_t{moverIsWhite ? e.whiteWins : e.blackWins} + e.draws;
  // halfPoints / (2 known) < belowPercent / 100, in whole numbers.
  return 100 * halfPoints < static_cast<std::uint64_t>(std::max(belowPercent, 0)) * 2 * known;
}

void WeakMoveSearch::Entry(const WalkMove& move) {
  const Move m = MoveFromWord(move.word);
  // The copy leaves the walk's position untouched, and the mover is read from the position before
  // the move.
  Position after = s_.position();
  ApplyMove(after, m);
  const std::optional<PositionEvidence> e = s_.stats().Find(ComputePositionHash(after));
  const bool moverIsWhite = s_.position().sideToMove == kWhite;
  if (!e || !IsWeakMove(*e, moverIsWhite, minGames_, belowPercent_)) return;
  std::string line(TrimChars(s_.gameLine(), kSpaces));
  line += ' ';
  line += SquareToText(m.from);
  line += SquareToText(m.to);
  line += PromotionSuffix(m.promotion);
  line += " | games " + std::to_string(e->games);
  line += " | score " + std::to_string(MoverScorePercent(*e, moverIsWhite).value_or(0)) + "%";
  line += " | draws " + std::to_string(DrawPercent(*e).value_or(0)) + "%\n";
  s_.AppendReport(line);
}

void PositionSearch::EnterPosition() {
  if (s_.currentHash() != target_) return;
  std::string line(TrimChars(s_.gameLine(), kSpaces));
  line += '\n';
  s_.AppendReport(line);
}

void MiniMax::EnterPosition() {
  best_.push_back(kNoResult);
  path_.push_back(s_.currentHash());
}

void MiniMax::EntryReachedBefore(const WalkMove& move) {
  // The last slot is the position just entered, so only the positions above it are compared.
  for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
    if (path_[i] == path_.back()) return;  // a repetition: its result is not known yet
  }
  const auto held = heldResults_.find(move.entry);
  const std::int32_t r = held != heldResults_.end() ? held->second : s_.book()[move.entry].value;
  best_.back() = std::max(best_.back(), r);
}

void MiniMax::ReturnFromMove(const WalkMove& move) {
  BookEntry& e = s_.writableBook()[move.entry];
  std::int32_t r = result_;
  const std::int32_t v = e.value;
  if (r == kNoResult) {
    r = v;  // nothing below was evaluated: the entry keeps its own value
  } else if (v != kNoValue && jump_ > 0 && std::abs(v - r) > jump_) {
    AppendEntryLine(s_, move.word);
    heldResults_[move.entry] = r;
  } else {
    e.value = static_cast<std::int16_t>(r);
  }
  best_.back() = std::max(best_.back(), r);
}

void MiniMax::LeavePosition(bool /*leaf*/) {
  // A best of 35 hands -35 to the parent's move; a position with no evaluated move hands
  // kNoResult.
  result_ = best_.back() > kNoResult ? -best_.back() : kNoResult;
  best_.pop_back();
  path_.pop_back();
}

void ReachedEntries::Entry(const WalkMove& move) {
  const auto i = static_cast<std::size_t>(move.entry);
  if (i >= reached_.size()) reached_.resize(i + 1, false);
  reached_[i] = true;
}

void ExportRecords::Entry(const WalkMove& move) {
  const BookEntry& e = s_.book()[move.entry];
  file_.WriteRecord(move.word, e.value, e.flags, e.weight);
}

void ExportRecords::LeavePosition(bool /*leaf*/) { file_.WriteEndRecord(); }

}  // namespace vbm
