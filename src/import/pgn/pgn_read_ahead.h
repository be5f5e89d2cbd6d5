// The reading half of a PGN import on threads of its own: one thread reads the lines and gathers
// the games, others replay them (moves, hashes, evaluations), and the thread that records them
// (see pgn_game_ops.h) receives their steps in blocks, in file order; while the block it needs is
// not ready, it replays games too. The blocks in flight are bounded, so memory does not grow with
// the file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "import/pgn/pgn_game_ops.h"
#include "platform/byte_source.h"

namespace vbm {

class PgnReadAhead {
 public:
  // Starts reading `source` (which must stay until this object is gone) at its position, which is
  // `begin` and the start of a game (pgn_range.h), up to the first game that starts at or after
  // `end`.
  PgnReadAhead(ByteSource& source, const PgnReadOptions& options, std::int64_t begin = 0,
               std::int64_t end = std::numeric_limits<std::int64_t>::max());
  // Stops the reading and waits for it.
  ~PgnReadAhead();
  PgnReadAhead(const PgnReadAhead&) = delete;
  PgnReadAhead& operator=(const PgnReadAhead&) = delete;

  // Replaces `ops` with the next block of steps, in file order, and tells how far into the file
  // (compressed bytes for a compressed file) the reading was at its end. False when the file is
  // done. Rethrows a failure of the reading.
  bool Next(std::vector<GameOp>& ops, std::int64_t& bytesRead);

  // Where the data ended early, once Next has returned false.
  struct EarlyEnd {
    std::string reason;       // the source's words; "" when the file was read to its end
    std::int64_t game = 0;    // the number in the file of the game it ended in, or after
    bool insideGame = false;  // in that game (the game is left out), or between games
  };
  const EarlyEnd& earlyEnd() const { return earlyEnd_; }
  // The first bytes of the data hold control characters no text has (a binary or damaged
  // compressed file read as text); known once Next has returned false.
  bool looksBinary() const { return looksBinary_; }
  // The data held at least one byte; known then too.
  bool sawData() const { return sawData_; }

  // A game as the lines give it, before it is replayed.
  struct GameText {
    std::uint8_t result = 0;
    std::int16_t whiteElo = 0;
    std::int16_t blackElo = 0;
    bool whiteEloKnown = false;  // from the tags, not the default
    bool blackEloKnown = false;
    std::uint16_t year = 0;
    bool setUp = false;
    bool noMoveOne = false;  // skipped: its movetext does not start at move 1
    GameFilter filter = GameFilter::kNone;
    bool overLong = false;
    std::string movetext;
  };

 private:
  struct Batch {
    std::vector<GameText> games;
    std::int64_t bytesRead = 0;
  };
  struct Block {
    std::vector<GameOp> ops;
    std::int64_t bytesRead = 0;
  };

  void Read();
  void Replay();
  // Replays a batch's games into their steps.
  Block ReplayBatch(const Batch& batch) const;
  // Hands a batch of games to the replaying threads, waiting while too many are in flight;
  // false once stopped.
  bool Submit(Batch& batch);
  void Fail();

  ByteSource& source_;
  const PgnReadOptions options_;
  const std::int64_t begin_;
  const std::int64_t end_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, Batch> waiting_;  // batches not taken by a replaying thread yet
  std::map<std::uint64_t, Block> ready_;    // replayed blocks by batch number
  std::uint64_t submitted_ = 0;             // batches handed over
  std::uint64_t delivered_ = 0;             // blocks handed to the recorder
  bool readingDone_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  EarlyEnd earlyEnd_;         // written by the reading thread before it says it is done
  bool looksBinary_ = false;  // the same
  bool sawData_ = false;      // the same
  std::vector<std::thread> threads_;
};

}  // namespace vbm
