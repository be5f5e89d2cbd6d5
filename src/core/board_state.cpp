#include "core/board_state.h"

#include <string_view>

namespace vbm {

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

BoardMove BoardState::Make(Move move) {
  BoardMove made;
  made.before = position_;
  made.hashBefore = hash_;
  made.previousHashBefore = previousHash_;
  made.undo = ApplyMove(position_, move);
  previousHash_ = hash_;
  hash_ = hasher_(position_);
  const std::string text = MoveText(Move(move.from, made.undo.shownTarget, move.promotion));
  const bool lineTrimmed = line_.empty() || (line_.front() != ' ' && line_.back() != ' ');
  if (text.size() == 4 && lineTrimmed) {
    WaitingText& w = waiting_.emplace_back();
    std::copy(text.begin(), text.end(), w.text.begin());
    w.added = gameLineLength() == 0 ? 4 : 5;
    waitingLength_ += w.added;
  } else {
    WriteWaitingTexts();
    AppendMoveTextTo(line_, text);
  }
  return made;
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
