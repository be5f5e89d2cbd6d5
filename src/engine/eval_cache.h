// The evaluations an engine audit has made, kept beside the book in BOOK.evals, so that a rerun
// or an audit after new moves evaluates only what is new.
//
// The file is an 8-byte tag followed by 24-byte records, only ever appended to:
//
//   bytes  0-7   position hash (the bytes of Hash8 in order)
//   byte   8     search kind (SearchLimit::Kind: 1 depth, 2 nodes, 3 movetime)
//   byte   9     0
//   bytes 10-11  score, signed little-endian, from the side to move's point of view, mates as
//                +-(32000 - n) (the negated book value of the move that led there)
//   bytes 12-19  depth, node count or milliseconds, unsigned little-endian
//   bytes 20-23  CRC-32 of bytes 0-19, little-endian
//
// Each record goes out in one write as soon as its evaluation is done, so a program that is killed
// leaves at worst a torn last record: opening cuts a short last record off, so later records line
// up. A whole record that fails its checksum (a damaged byte) is skipped and counted; the records
// around it are read, and it stays in the file, where it is skipped again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chess/hash.h"
#include "engine/search_limit.h"

namespace vbm {

class EvalCache {
 public:
  static constexpr std::size_t kRecordSize = 24;
  static constexpr char kTag[9] = "VBMEVAL1";

  enum class Status {
    kOk,
    kNotACache,  // the file exists and holds something else: it is left alone
    kFailed,     // the file could not be opened, read or created
  };

  EvalCache() = default;
  ~EvalCache();  // Close()
  EvalCache(const EvalCache&) = delete;
  EvalCache& operator=(const EvalCache&) = delete;

  // Reads the whole records of `path` and opens it for appending; a file that does not exist is
  // created with its tag. `reason` tells why on failure.
  Status Open(const std::string& path);
  const std::string& reason() const { return reason_; }

  // The score of the position from a search at least as deep as `limit` (same kind, an amount as
  // large or larger); the deepest such record wins, the later of two equally deep ones.
  std::optional<std::int16_t> Find(const Hash8& position, const SearchLimit& limit) const;

  // Adds a record to the file and to what Find sees. False when it could not be written.
  bool Append(const Hash8& position, const SearchLimit& limit, std::int16_t score);

  // Flushes the file to the disk and closes it. Find keeps working.
  void Close();

  // Whole records read at Open, and records appended since.
  std::size_t recordsRead() const { return recordsRead_; }
  std::size_t recordsAppended() const { return recordsAppended_; }
  // Whole records skipped at Open because they failed their checksum or named no known search.
  std::size_t recordsDamaged() const { return recordsDamaged_; }
  // Bytes cut off at Open: a torn last record.
  std::uint64_t bytesDropped() const { return bytesDropped_; }

 private:
  // The deepest record of one position and kind. The table is open-addressed: position hashes are
  // spread evenly already, and a rerun looks up every leaf of the book.
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t amount = 0;
    std::int16_t score = 0;
    std::uint8_t kind = 0;  // 0: the slot is free
  };
  void Remember(std::uint64_t hash, SearchLimit::Kind kind, std::uint64_t amount, std::int16_t score);
  // The slot of (hash, kind), or the free slot where it belongs.
  Slot& SlotOf(std::uint64_t hash, std::uint8_t kind);
  const Slot* FindSlot(std::uint64_t hash, std::uint8_t kind) const;
  void Grow();

  int fd_ = -1;
  std::string reason_;
  std::vector<Slot> slots_;  // a power of two of them, at most half in use
  std::size_t used_ = 0;
  std::size_t recordsRead_ = 0;
  std::size_t recordsAppended_ = 0;
  std::size_t recordsDamaged_ = 0;
  std::uint64_t bytesDropped_ = 0;
};

// BOOK.evals for the book at `bookPath`.
inline std::string EvalCachePath(const std::string& bookPath) { return bookPath + ".evals"; }

}  // namespace vbm
