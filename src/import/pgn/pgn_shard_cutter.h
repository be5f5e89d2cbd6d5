// One stream of PGN (a compressed file decompressed as it is read) cut into shard files of about
// a given size, each ending just before a game start as pgn_range.h defines it, so that reading
// the shards apart records what reading the stream records. The shards are zstd files at a fast
// level, each handed on as soon as it is whole, while the cutting goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/byte_source.h"

namespace vbm {

struct PgnCutOptions {
  std::int64_t shardBytes = std::int64_t{64} << 20;  // PGN bytes before a shard looks for its end
  int level = 1;                                     // zstd level of the shards
  int threads = 0;                                   // compressing threads besides the cutter's
  std::string folder;                                // where the shards go
};

struct PgnCutReport {
  int shards = 0;
  std::int64_t bytes = 0;  // of PGN
  std::string error;       // empty when the whole stream was cut
};

// Cuts `source` (already decompressed) into folder/shard-NNNNNN.pgn.zst; `done` learns each
// shard's path once it is whole, and may stop the cutting by returning false. A stream with no
// data gives one empty shard. On failure the shards written are removed.
PgnCutReport CutPgnIntoShards(ByteSource& source, const PgnCutOptions& options,
                              const std::function<bool(const std::string&)>& done);

}  // namespace vbm
