// The reading half of a PGN import on a thread of its own: lines, games, moves and hashes, handed
// over in blocks of game steps to the thread that records them (see pgn_game_ops.h). The blocks
// in flight are bounded, so memory does not grow with the file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "import/pgn_game_ops.h"

namespace vbm {

class PgnReadAhead {
 public:
  // Starts reading `file` (which must stay open until this object is gone).
  PgnReadAhead(std::FILE* file, const PgnReadOptions& options);
  // Stops the reading and waits for it.
  ~PgnReadAhead();
  PgnReadAhead(const PgnReadAhead&) = delete;
  PgnReadAhead& operator=(const PgnReadAhead&) = delete;

  // Replaces `ops` with the next block of steps, in file order, and tells how many bytes of the
  // file were read up to its end. False when the file is done. Rethrows a failure of the reading.
  bool Next(std::vector<GameOp>& ops, std::int64_t& bytesRead);

 private:
  struct Block {
    std::vector<GameOp> ops;
    std::int64_t bytesRead = 0;
  };

  void Read();
  // Hands a full block over, waiting while the recorder is behind; false once stopped.
  bool Hand(std::vector<GameOp>& ops, std::int64_t bytesRead);

  std::FILE* file_;
  const PgnReadOptions options_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> ready_;
  std::vector<std::vector<GameOp>> spare_;  // emptied blocks, for reuse
  bool done_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace vbm
