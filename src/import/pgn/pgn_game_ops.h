// A PGN game reduced to what the buffer and the book need of it.
//
// Replaying a game (cutting its movetext into pieces, resolving the moves, hashing positions)
// needs no book and no buffer; recording it does, and must see the games in file order. The two
// halves meet in this list of steps, so that reading can run ahead on another thread while the
// steps of earlier games are recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_store.h"
#include "chess/hash.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_game_filter.h"
#include "import/pgn/pgn_new_moves.h"
#include "import/pgn/pgn_part_origin.h"
#include "import/pgn/pgn_read_options.h"

namespace vbm {

struct GameOp {
  enum class Kind : std::uint8_t {
    kGame,          // a replayed game begins: result, Elo values, whether it was cut short
    kSetUpGame,     // a game set up from another position, skipped
    kFilteredGame,  // a game the filters left out
    kNoMoveOne,     // a game whose movetext does not start at move 1 (or that has none), skipped
    kMove,          // a move was played: its entry key and the position after it
    kEvaluation,    // an evaluation in pawns, after the last move
    kDepth,         // a search depth, after the last move
  };
  Kind kind = Kind::kGame;
  std::uint8_t mover = 0;   // kMove: the side that made it
  std::uint8_t result = 0;  // kGame: a GameResult; kFilteredGame: the GameFilter that left it out
  bool cutShort = false;    // kGame: stopped at a move that could not be played, or over-long
  std::int16_t whiteElo = 0;
  std::int16_t blackElo = 0;
  struct MoveStep {
    EntryKey key;  // the move's book key
    Hash8 after;   // the position after it
  };
  struct ValueStep {
    double number;       // kEvaluation: pawns; kDepth: the depth
    std::int64_t piece;  // the number of the piece in the movetext; kNoDepthPiece for [%eval]
  };
  struct GameStep {
    std::uint16_t year;  // the Date (or UTCDate) tag's year, 0 when unknown
    bool whiteEloKnown;  // the WhiteElo tag gave the white Elo (not the default)
    bool blackEloKnown;
  };
  // A step is one or the other: a reading writes several steps for every move, so they share the
  // room.
  union {
    MoveStep move{};  // kMove
    ValueStep value;  // kEvaluation, kDepth
    GameStep game;    // kGame
  };
};

// The piece number of an evaluation that no search depth follows (an [%eval] command): no depth
// piece is ever two pieces after it.
inline constexpr std::int64_t kNoDepthPiece = -1;

// The outcome of one game's movetext.
struct GameReplay {
  int plies = 0;          // moves played
  bool cutShort = false;  // stopped at a move token that could not be played
};

// Replays one game's movetext (without its result) from the start position and appends its
// moves, evaluations and depths to `ops`.
GameReplay TrackMovetext(std::string_view movetext, const PgnReadOptions& options, std::vector<GameOp>& ops);

// Records the steps of the games, in order, into the buffer, and gathers the moves the book may
// lack, which Finish inserts (marked new) in one batch: the book is not touched per move. When
// the buffer and the moves reach the buffer's memory limit they are written out as a run, between
// two games.
class GameRecorder {
 public:
  // `newEntries`, when given, gets the keys of the entries Finish inserts.
  GameRecorder(Book& book, PgnBuffer& buffer, const PgnReadOptions& options, PgnReadReport& report,
               std::vector<std::uint64_t>* newEntries = nullptr);

  void Apply(const GameOp& op);
  // Starts loading what applying `op` will look at.
  void Prefetch(const GameOp& op) const {
    if (op.kind == GameOp::Kind::kMove) buffer_.Prefetch(op.move.after);
  }

  // Inserts the new moves into the book; sets the report's new-entry counts and full-book flag.
  void Finish();
  // The entries Finish put into the book, also when it failed afterwards: the changes the
  // session counts.
  std::int64_t insertedEntries() const { return insertedEntries_; }
  // Writes the buffer's records and the new moves as the part `path` of what `origin` names
  // instead; the book is left as it was and the buffer holds nothing afterwards. The report's
  // error says when it failed.
  void FinishIntoPart(const std::string& path, const PartOrigin& origin);
  // A run could not be written (the report's error says why): the reading must stop.
  bool failed() const { return !report_.error.empty(); }

 private:
  void Move(const GameOp& op);
  void Evaluation(const GameOp& op);
  void Depth(const GameOp& op);
  // Deepest-only reading: the evaluation read last waits for the depth that may follow it.
  void FlushPendingEvaluation();
  void CountFiltered(GameFilter filter);
  bool MemoryFull() const;
  // Writes the buffer's records (when `withRecords`) and the gathered moves out as a run.
  void Spill(bool withRecords);
  void Fail(const std::string& error);

  Book& book_;
  PgnBuffer& buffer_;
  const PgnReadOptions& options_;
  PgnReadReport& report_;
  int result_ = kUnknownResult;
  MoverExpectation expected_[2];
  GameEvidence evidence_[2];  // by the mover's colour
  bool recorded_ = false;     // the last move was recorded, at lastPlace_
  PgnBuffer::Place lastPlace_ = 0;
  // Deepest-only reading: an evaluation whose depth is not known yet, at pendingPlace_.
  bool evaluationPending_ = false;
  PgnBuffer::Place pendingPlace_ = 0;
  std::int64_t pendingPiece_ = -1;
  double pendingPawns_ = 0;
  int ply_ = 0;  // moves of the game so far
  PgnNewMoves newMoves_;
  std::int64_t insertedEntries_ = 0;
  std::vector<std::uint64_t>* const newEntries_;
  const std::string optionsText_;
  const int reading_;  // the number of this reading among the buffer's
};

}  // namespace vbm
