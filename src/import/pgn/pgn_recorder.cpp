// The games' steps recorded, in file order, into the buffer and the gathered new moves; the
// buffer written out to a run whenever it reaches its memory limit.
#include <string>
#include <vector>

#include "import/pgn/pgn_game_ops.h"
#include "import/pgn/pgn_new_move_insert.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_part_file.h"
#include "import/pgn/pgn_spill.h"

namespace vbm {

GameRecorder::GameRecorder(Book& book, PgnBuffer& buffer, const PgnReadOptions& options, PgnReadReport& report,
                           std::vector<std::uint64_t>* newEntries)
    : book_(book),
      buffer_(buffer),
      options_(options),
      report_(report),
      newMoves_(book),
      newEntries_(newEntries),
      optionsText_(ReadingOptionsText(options)),
      reading_(buffer.runs().BeginReading()) {}

void GameRecorder::Apply(const GameOp& op) {
  if (failed()) return;
  if (evaluationPending_ && op.kind != GameOp::Kind::kDepth) FlushPendingEvaluation();
  switch (op.kind) {
    case GameOp::Kind::kSetUpGame: report_.setupSkipped += 1; break;
    case GameOp::Kind::kFilteredGame: CountFiltered(static_cast<GameFilter>(op.result)); break;
    case GameOp::Kind::kNoMoveOne: report_.noMoveOne += 1; break;
    case GameOp::Kind::kGame:
      // Between games nothing refers to the buffer's places: the time to write it out.
      if (MemoryFull()) Spill(true);
      report_.games += 1;
      if (op.cutShort) report_.cutShort += 1;
      result_ = op.result <= kUnknownResult ? int{op.result} : int{kUnknownResult};
      expected_[kWhite] = ExpectationOf(op.whiteElo, op.blackElo);
      expected_[kBlack] = ExpectationOf(op.blackElo, op.whiteElo);
      evidence_[kWhite] = {op.game.whiteEloKnown ? op.whiteElo : 0, op.game.year};
      evidence_[kBlack] = {op.game.blackEloKnown ? op.blackElo : 0, op.game.year};
      recorded_ = false;
      ply_ = 0;
      break;
    case GameOp::Kind::kMove: Move(op); break;
    case GameOp::Kind::kEvaluation: Evaluation(op); break;
    case GameOp::Kind::kDepth: Depth(op); break;
  }
}

void GameRecorder::CountFiltered(GameFilter filter) {
  switch (filter) {
    case GameFilter::kUnknownResult: report_.filteredResult += 1; break;
    case GameFilter::kElo: report_.filteredElo += 1; break;
    case GameFilter::kTime: report_.filteredTime += 1; break;
    case GameFilter::kDate: report_.filteredDate += 1; break;
    case GameFilter::kNone: break;
  }
}

void GameRecorder::Evaluation(const GameOp& op) {
  if (!recorded_) return;  // nothing recorded yet, or the last move was not recorded
  if (!options_.deepestOnly) {
    buffer_.AddEvaluation(lastPlace_, op.value.number);
    return;
  }
  evaluationPending_ = true;
  pendingPlace_ = lastPlace_;
  pendingPiece_ = op.value.piece;
  pendingPawns_ = op.value.number;
}

// Only with deepestOnly: the depth written right after an evaluation as value/depth is the
// search it came from; a depth standing alone still counts as a search seen.
void GameRecorder::Depth(const GameOp& op) {
  if (!options_.deepestOnly || !recorded_) return;
  const auto depth = static_cast<std::uint8_t>(RoundClamped(op.value.number, 0, 255));
  if (evaluationPending_ && pendingPiece_ == op.value.piece - 2) {
    evaluationPending_ = false;
    if (depth > 0) {
      buffer_.AddDeepestEvaluation(pendingPlace_, pendingPawns_, depth);
    } else {
      buffer_.AddEvaluation(pendingPlace_, pendingPawns_);
    }
    return;
  }
  FlushPendingEvaluation();
  if (depth > 0) buffer_.AddDeepestEvaluation(lastPlace_, std::nullopt, depth);
}

// An evaluation without a depth (as [%eval] writes them) is counted whatever the depths seen.
void GameRecorder::FlushPendingEvaluation() {
  if (!evaluationPending_) return;
  evaluationPending_ = false;
  buffer_.AddEvaluation(pendingPlace_, pendingPawns_);
}

void GameRecorder::Move(const GameOp& op) {
  ++ply_;
  if (options_.onlyExistingEntries && book_.FindEntry(op.move.key) < 0) {
    recorded_ = false;  // its evaluation belongs to this unrecorded position, not the one before
    return;
  }
  if (!options_.onlyExistingEntries && !newMoves_.Add(KeyNumber(op.move.key), ply_)) {
    // The book's spare slots are full of new moves: they go out on their own (the buffer keeps
    // the place of the game under way), and the move is gathered again.
    Spill(false);
    if (failed() || !newMoves_.Add(KeyNumber(op.move.key), ply_)) return;
  }
  lastPlace_ = buffer_.RecordGame(op.move.after, result_, expected_[op.mover], evidence_[op.mover]);
  recorded_ = true;
}

bool GameRecorder::MemoryFull() const {
  return buffer_.bytes() + buffer_.bytesToGrow() + newMoves_.bytes() > buffer_.memoryLimit();
}

void GameRecorder::Spill(bool withRecords) {
  std::string error;
  if (!SpillBuffer(buffer_, &newMoves_, optionsText_, options_.prune, error, withRecords)) Fail(error);
}

void GameRecorder::Fail(const std::string& error) {
  if (report_.error.empty()) report_.error = error;
}

void GameRecorder::Finish() {
  if (failed()) return;
  FlushPendingEvaluation();
  NewMoveInsertion inserted;
  if (buffer_.runs().PathsOfReading(reading_).empty()) {
    // Every new move is in the book's spare slots: all of them fit.
    inserted.inserted = newMoves_.InsertIntoBook(newEntries_);
    insertedEntries_ += inserted.inserted;
  } else {
    // This reading wrote runs: the rest goes out too (its records only when records went out
    // before), and the new moves come from the runs.
    Spill(buffer_.spilled());
    if (failed()) return;
    std::string error;
    inserted = InsertNewMoves(book_, RunMoves(buffer_, reading_, error), newEntries_);
    insertedEntries_ += inserted.inserted;
    if (!error.empty()) {
      Fail(error);
      return;
    }
  }
  report_.newEntries += inserted.inserted;
  report_.newMovesNotFitted += inserted.didNotFit;
  report_.bookFull = report_.bookFull || inserted.didNotFit > 0;
}

void GameRecorder::FinishIntoPart(const std::string& path, const PartOrigin& origin) {
  if (failed()) return;
  FlushPendingEvaluation();
  std::string error;
  if (buffer_.runs().empty()) {
    PgnPartWriter writer;
    bool written = writer.Open(path, optionsText_, origin);
    if (written) {
      buffer_.Drain([&](const PgnPositionRecord& r) { writer.AddRecord(r); });
      newMoves_.Drain([&](const PgnNewMove& m) { writer.AddMove(m); });
      written = writer.Finish(true);
    }
    if (!written) Fail(writer.error());
    return;
  }
  // Runs were written: the rest goes out too and the runs are merged into the part.
  Spill(true);
  if (failed()) return;
  if (!MergeParts(buffer_.runs().RecordPaths(), buffer_.runs().PathsOfReading(reading_), path, optionsText_, nullptr,
                  error, KeyBucket{}, true, origin)) {
    Fail(error);
  }
}

}  // namespace vbm
