/*
 * Cuts a PGN byte stream into zstd shards shard-000000.pgn.zst, shard-000001.pgn.zst and so on in
 * one folder. Bytes are copied unchanged until a shard holds shardBytes; the cutter then follows
 * each line with a GameStartTracker and, at the first byte of a line starting with '[' that it
 * accepts as a game start, finishes the shard, passes its path to `done` and opens the next. A
 * read or write error, or `done` returning false, abandons the open shard and deletes every
 * finished one.
 */
#include "import/pgn/pgn_shard_cutter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "import/pgn/pgn_range.h"
#include "platform/zstd_file_writer.h"

namespace vbm {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string ShardPath(const std::string& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "shard-%06d.pgn.zst", index);
  return folder + "/" + name;
}

// What the cutter knows of the line it is in, for the game-start rule: only the lines after a
// shard reached its size are followed, and one whose start was not seen counts as unknown.
struct LineState {
  int first = -1;          // its first byte, -1 before any
  bool blank = true;       // only spaces and tabs so far (a last '\r' aside)
  bool pendingCr = false;  // the byte before was '\r', which is not part of the line at its end
  bool known = true;       // its start was seen

  void Take(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      // Stored as unsigned so a byte above 127 is never negative and taken for the -1 of no byte
      // yet.
      if (first < 0) first = static_cast<unsigned char>(c);
      // A '\r' keeps the line blank only as its last byte: " \t\r" stays blank, "\r " does not.
      if (pendingCr) blank = false;
      pendingCr = c == '\r';
      if (!pendingCr && c != ' ' && c != '\t') blank = false;
    }
  }
};

class Cutter {
 public:
  Cutter(const PgnCutOptions& options, const std::function<bool(const std::string&)>& done)
      : options_(options), done_(done) {}

  bool Cut(ByteSource& source, PgnCutReport& report) {
    std::vector<char> block(kBlock);
    // The first shard opens before any read, so an empty source still gives one empty shard.
    if (!StartShard()) return Fail(report);
    for (;;) {
      const std::size_t n = source.Read(block.data(), block.size());
      if (n == 0) break;
      report.bytes += static_cast<std::int64_t>(n);
      if (!Take(block.data(), n)) return Fail(report);
    }
    // A read of zero bytes ends the loop both at the end and on an error; only error() tells them
    // apart.
    if (const std::string e = source.error(); !e.empty()) {
      error_ = e;
      return Fail(report);
    }
    if (!EndShard()) return Fail(report);
    report.shards = static_cast<int>(written_.size());
    return true;
  }

 private:
  bool Take(const char* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
      if (!seeking_) {
        // Only what the shard still lacks: with shardBytes 100, 90 written and 50 bytes left, 10
        // go out and seeking starts.
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(size - at), options_.shardBytes - inShard_));
        if (!Write(data + at, n)) return false;
        at += n;
        if (inShard_ >= options_.shardBytes) {
          seeking_ = true;
          // Nothing is known of the lines before: no game start is claimed until they are seen.
          tracker_ = GameStartTracker();
          line_ = LineState{};
          // Reaching the size just after a '\n' means the next byte starts a line; otherwise the
          // cutter is inside one.
          line_.known = lastByte_ == '\n';
        }
        continue;
      }
      // Decided before the '[' is written, so the game's first line opens the new shard.
      if (line_.known && line_.first < 0 && data[at] == '[' && tracker_.StartsGame("[")) {
        if (!EndShard() || !StartShard()) return false;
        continue;
      }
      const char* end = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
      // `n` includes the '\n'; LineState is given the line without it.
      const std::size_t n = end == nullptr ? size - at : static_cast<std::size_t>(end - (data + at)) + 1;
      line_.Take(data + at, end == nullptr ? n : n - 1);
      if (!Write(data + at, n)) return false;
      at += n;
      if (end != nullptr) {
        if (line_.known) {
          // The tracker sees each line only as blank (""), a tag line ("[") or anything else
          // ("-").
          tracker_.StartsGame(line_.blank ? "" : line_.first == '[' ? "[" : "-");
        } else {
          tracker_ = GameStartTracker();
        }
        line_ = LineState{};
      }
    }
    return true;
  }

  bool Write(const char* data, std::size_t size) {
    if (size == 0) return true;
    inShard_ += static_cast<std::int64_t>(size);
    lastByte_ = data[size - 1];
    if (writer_.Write(data, size)) return true;
    error_ = writer_.error();
    return false;
  }

  bool StartShard() {
    path_ = ShardPath(options_.folder, static_cast<int>(written_.size()));
    inShard_ = 0;
    seeking_ = false;
    lastByte_ = '\n';
    if (writer_.Open(path_, options_.level, options_.threads)) return true;
    error_ = writer_.error();
    return false;
  }

  bool EndShard() {
    if (!writer_.Finish()) {
      error_ = writer_.error();
      return false;
    }
    written_.push_back(path_);
    // Returning false counts as a failure, so Fail deletes this shard along with the earlier ones.
    if (!done_(path_)) {
      error_ = "stopped";
      return false;
    }
    return true;
  }

  bool Fail(PgnCutReport& report) {
    writer_.Abandon();
    for (const std::string& path : written_) std::remove(path.c_str());
    report.shards = 0;
    report.error = error_;
    return false;
  }

  // Held by reference: the options and `done` must outlive the Cutter, as they do within
  // CutPgnIntoShards.
  const PgnCutOptions& options_;
  const std::function<bool(const std::string&)>& done_;
  ZstdFileWriter writer_;
  std::vector<std::string> written_;
  std::string path_;
  std::int64_t inShard_ = 0;
  bool seeking_ = false;
  char lastByte_ = '\n';
  GameStartTracker tracker_;
  LineState line_;
  std::string error_;
};

}  // namespace

PgnCutReport CutPgnIntoShards(ByteSource& source, const PgnCutOptions& options,
                              const std::function<bool(const std::string&)>& done) {
  PgnCutReport report;
  Cutter cutter(options, done);
  // The outcome is carried by the report (its shards and error); Cut's bool is not needed here.
  cutter.Cut(source, report);
  return report;
}

}  // namespace vbm
