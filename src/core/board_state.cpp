/*
 * Keeps the position, its hash, the previous hash and the game line in step through set-ups, moves
 * and take-backs. Make stores the whole prior state in a BoardMove and TakeBack restores it, so
 * each take-back must get the last move made. Four-letter texts on a trimmed line are queued in
 * waiting_ rather than appended. The queue is written out whenever a longer text must go in or the
 * line is read, so waiting texts are always the newest ones and TakeBack drops from there first.
 */
#include "core/board_state.h"

#include <algorithm>
#include <string_view>

namespace vbm {

namespace {

// The move's text as MoveText writes it, into `out`; returns its length. Written in place: a walk
// makes millions of moves and keeps most of their texts only for a moment.
std::size_t WriteMoveText(const Move& m, std::array<char, 5>& out) {
  // Square 0 writes as h1: the column letter counts down from h as from % 8 rises.
  out = {static_cast<char>('a' + 7 - m.from % 8), static_cast<char>('1' + m.from / 8),
         static_cast<char>('a' + 7 - m.to % 8), static_cast<char>('1' + m.to / 8),
         m.promotion >= 1 && m.promotion <= 4 ? kPromotionLetters[m.promotion] : '\0'};
  return out[4] != '\0' ? 5 : 4;
}

}  // namespace

BoardState::BoardState() {
  position_.SetStartPosition();
  hash_ = hasher_(position_);
  previousHash_ = hash_;
}

void BoardState::SetUp(const Position& position, std::string setUpFen) {
  position_ = position;
  hash_ = hasher_(position_);
  previousHash_ = hash_;
  setUpFen_ = std::move(setUpFen);
  ForgetGameLine();
}

void BoardState::Make(Move move, BoardMove& made) {
  made.before = position_;
  made.hashBefore = hash_;
  made.previousHashBefore = previousHash_;
  made.undo = ApplyMove(position_, move);
  previousHash_ = hash_;
  hash_ = hasher_(position_);
  std::array<char, 5> text;
  const std::size_t length = WriteMoveText(Move(move.from, made.undo.shownTarget, move.promotion), text);
  const bool lineTrimmed = line_.empty() || (line_.front() != ' ' && line_.back() != ' ');
  if (length == 4 && lineTrimmed) {
    WaitingText& w = waiting_.emplace_back();
    std::copy_n(text.begin(), 4, w.text.begin());
    // Example: after e2e4 the line is 4 long, so a waiting g1f3 adds 5 with its space and
    // gameLineLength() gives 9 without writing anything.
    w.added = gameLineLength() == 0 ? 4 : 5;
    waitingLength_ += w.added;
  } else {
    // Writing the waiting texts first keeps every text in the order its move was made.
    WriteWaitingTexts();
    AppendMoveTextTo(line_, std::string_view(text.data(), length));
  }
}

void BoardState::TakeBack(const BoardMove& move) {
  position_ = move.before;
  hash_ = move.hashBefore;
  previousHash_ = move.previousHashBefore;
  if (!waiting_.empty()) {
    waitingLength_ -= waiting_.back().added;
    waiting_.pop_back();
  } else {
    DropLastMoveTextFrom(line_);
  }
}

void BoardState::ForgetGameLine() {
  line_.clear();
  waiting_.clear();
  waitingLength_ = 0;
}

void BoardState::WriteWaitingTexts() const {
  for (const WaitingText& w : waiting_) AppendMoveTextTo(line_, std::string_view(w.text.data(), w.text.size()));
  waiting_.clear();
  waitingLength_ = 0;
}

}  // namespace vbm
