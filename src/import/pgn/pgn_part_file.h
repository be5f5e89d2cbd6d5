// Part files: the statistics of a PGN reading on disk, so that readings too large for memory, or
// read in pieces elsewhere, add up by streaming. The runs a reading writes out when its buffer
// reaches its memory limit and the parts of files read apart are the same format, written by
// one writer, read by one reader and merged by one merge.
//
// A part holds the buffer's records sorted by position key and the reading's new book moves
// sorted by entry key, under a header that names the reading options that produced it:
//
//   offset  size
//   0       8     magic "VBMPART" and 0x1A
//   8       4     format version (5)
//   12      4     length L of the reading options' text
//   16      8     number of records R
//   24      8     number of moves M
//   32      8     checksum of the records' bytes as stored
//   40      8     checksum of the moves' bytes as stored
//   48      4     length F of the files read (below)
//   52      4     1 when the reading recorded only moves of a book (--only-existing), else 0
//   56      8     that book's key fingerprint (pgn_part_origin.h), else 0
//   64      8     bytes S of the records as stored
//   72      8     bytes T of the moves as stored
//   80      8     checksum of bytes 0-79, the options' text and the files read
//   88      L     the reading options' text (ReadingOptionsText)
//           F     the files read, with their sizes when read (EncodeOriginFiles)
//           S     records, then T moves, each section in blocks: the block's bytes uncompressed
//                 (4, at most 256 KiB) and compressed (4), then a zstd frame with its checksum
//                 (zstd_block.h) of the lengths of the block's streams but the last (4 each)
//                 and the streams: a records' block has two (the keys, the other fields), a
//                 moves' block four (the steps to their positions among the records, the
//                 moves' 16 key bits, the whole keys, the games and plies).
//                 The items are coded as pgn_part_codec.h describes, each whole in one block:
//                 a record's key, games by result, evaluations, their count and deepest
//                 search, the sum of expectations, the Elo and year statistics and, for a
//                 deepest-only reading ("deepest=1" among its options), the evaluations of the
//                 deepest search; a move's entry key, games and earliest ply.
//
// The header's numbers are little-endian; the sums are exact_sum.h's totals. A writer writes to
// a temporary name beside the part (<part>.tmp-<pid>-<n>, atomic_file.h) and renames it when
// done, so a part that exists is whole; it first removes the temporary files of killed writers
// of the same part.
// A reader refuses a part of another format version (older ones included: their headers hold
// less), other reading options, a wrong length or a wrong checksum, with a message that names the
// file; a block is checked when it is read, a section's checksum when its last item has been
// read, and its keys must rise from item to item. Writer and reader hold one block of each
// section at a time, and while moves are written or read one more of the records (their
// positions, read again).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_new_moves.h"
#include "import/pgn/pgn_part_codec.h"
#include "import/pgn/pgn_part_origin.h"
#include "import/pgn/pgn_read_options.h"
#include "platform/atomic_file.h"

namespace vbm {

inline constexpr std::uint32_t kPartFormatVersion = 5;

// The reading options as a part's header names them: one "name=value" line per option, every
// option that changes what a reading records.
std::string ReadingOptionsText(const PgnReadOptions& options);

// A 64-bit checksum of a stream of bytes, whatever pieces it comes in.
class PartChecksum {
 public:
  void Add(const std::uint8_t* bytes, std::size_t count);
  std::uint64_t value() const;

 private:
  void Mix(std::uint64_t word);
  std::uint64_t hash_ = 0x6A09E667F3BCC908ULL;
  std::uint64_t word_ = 0;
  int filled_ = 0;
  std::uint64_t length_ = 0;
};

class PartRecordPositions;

class PgnPartWriter {
 public:
  PgnPartWriter() = default;
  PgnPartWriter(const PgnPartWriter&) = delete;
  PgnPartWriter& operator=(const PgnPartWriter&) = delete;
  // An unfinished part leaves nothing behind.
  ~PgnPartWriter();

  // Starts the part `path` for a reading with these options, of what `origin` names. False
  // (error()) when the temporary file cannot be made.
  bool Open(const std::string& path, const std::string& optionsText, const PartOrigin& origin = {});
  // All records first, in ascending key order, then the moves, in ascending key order.
  void AddRecord(const PgnPositionRecord& record);
  void AddMove(const PgnNewMove& move);
  // Writes the header and puts the part in place; `durable` syncs it to the disk first (parts
  // other processes read; a run that dies with its reading needs no sync). False (error()) when
  // anything failed; nothing is left behind then.
  bool Finish(bool durable = false);

  const std::string& error() const { return error_; }

 private:
  void Write(const std::uint8_t* bytes, std::size_t count, PartChecksum& checksum);
  // Starts the moves: the records written so far are read again for their positions.
  void StartMoves();
  // Compresses the block gathered so far and writes it to the section under way.
  void FlushBlock();
  template <std::size_t kMost, class Encode>
  void Add(Encode encode);
  std::size_t Streams() const { return inMoves_ ? std::size_t{kMoveStreams} : 2; }
  bool Fail(const std::string& what);

  std::string path_;
  AtomicFile out_;
  std::string optionsText_;
  PartOrigin origin_;
  std::string originFiles_;
  std::FILE* file_ = nullptr;
  std::uint64_t records_ = 0;
  std::uint64_t moves_ = 0;
  PartChecksum recordSum_;
  PartChecksum moveSum_;
  std::uint64_t recordBytes_ = 0;  // as stored
  std::uint64_t moveBytes_ = 0;
  bool inMoves_ = false;
  std::unique_ptr<PartRecordCodec> recordCodec_;
  PartMoveCodec moveCodec_;
  std::unique_ptr<PartRecordPositions> positions_;
  std::uint64_t recordsAt_ = 0;
  // The streams of the block under way (Streams() of them).
  std::array<std::vector<std::uint8_t>, kMoveStreams> streams_;
  std::vector<std::uint8_t> stored_;  // that block as written
  bool failed_ = false;
  std::string error_;
};

// One section of a part, read block by block.
class PartSection {
 public:
  PartSection() = default;
  PartSection(const PartSection&) = delete;
  PartSection& operator=(const PartSection&) = delete;
  ~PartSection();

  // Positions a new handle of `path` at `offset`, for `bytes` bytes of blocks; without `checksum`
  // only each block's own is checked.
  bool Open(const std::string& path, std::uint64_t offset, std::uint64_t bytes, std::optional<std::uint64_t> checksum);
  // The next block's items, uncompressed, in [begin, end); false at the end or on a fault (then
  // damaged() or failed()).
  bool NextBlock(const std::uint8_t*& begin, const std::uint8_t*& end);
  bool damaged() const { return damaged_; }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> stored_;
  std::vector<std::uint8_t> block_;
  std::uint64_t left_ = 0;
  std::uint64_t expected_ = 0;
  PartChecksum checksum_;
  bool summed_ = true;
  bool damaged_ = false;
  bool failed_ = false;
};

// The positions of a part's records section, read again block by block for its moves.
class PartRecordPositions : public RecordPositions {
 public:
  // Reads the section of `bytes` bytes at `offset` of `path`; false when it cannot be opened.
  // The section's checksum is left to the reading of the records themselves.
  bool Open(const std::string& path, std::uint64_t offset, std::uint64_t bytes);
  bool Peek(std::uint64_t& position) override;
  void Step() override { ready_ = false; }
  // The records could not be read again, or turned out damaged.
  bool failed() const { return section_.failed(); }
  bool damaged() const { return damaged_ || section_.damaged(); }
  // ... damaged so that its keys cannot be decoded (else: its checksum does not match).
  bool undecodable() const { return damaged_; }

 private:
  // Reads keys up to the next position; false at the end.
  bool Load();

  PartSection section_;
  CodeStream keys_;
  std::uint64_t key_ = 0;
  std::uint64_t position_ = 0;
  bool started_ = false;
  bool ready_ = false;
  bool ended_ = false;
  bool damaged_ = false;
};

class PgnPartReader {
 public:
  // Opens `path` and checks its header: the format version, the reading options (when
  // `optionsText` is given), the header's checksum and the file's length. False (error()) when
  // the part is refused.
  bool Open(const std::string& path, const std::string* optionsText);

  std::uint64_t recordCount() const { return recordCount_; }
  std::uint64_t moveCount() const { return moveCount_; }
  const std::string& optionsText() const { return optionsText_; }
  const PartOrigin& origin() const { return origin_; }
  const std::string& path() const { return path_; }

  // The next record or move, in key order; false at the end of its section, or when the part
  // turns out damaged (error() set).
  bool NextRecord(PgnPositionRecord& record);
  bool NextMove(PgnNewMove& move);

  const std::string& error() const { return error_; }

 private:
  // Where a section's reading is: its blocks, the items left of the block in hand and of the
  // section.
  struct Cursor {
    std::unique_ptr<PartSection> section;
    std::size_t streamCount = 2;
    std::array<CodeStream, kMoveStreams> streams;
    std::uint64_t left = 0;
  };
  bool Refuse(const std::string& message);
  // The next item's bytes in `cursor`, or false at the section's end or on a fault.
  bool Advance(Cursor& cursor, const char* what);
  bool SectionEnded(const PartSection& section, const char* what);
  bool Undecodable(const char* what);
  // Refuses a key not above the section's last one.
  bool InOrder(std::uint64_t key, std::uint64_t& last, bool& started, const char* what);

  std::string path_;
  std::string optionsText_;
  PartOrigin origin_;
  std::uint64_t recordCount_ = 0;
  std::uint64_t moveCount_ = 0;
  Cursor records_;
  Cursor moves_;
  std::unique_ptr<PartRecordCodec> recordCodec_;
  PartMoveCodec moveCodec_;
  // The records' section, read again for the moves' positions once the moves are read.
  std::unique_ptr<PartRecordPositions> positions_;
  std::uint64_t recordsAt_ = 0;
  std::uint64_t recordBytes_ = 0;
  std::uint64_t lastRecord_ = 0;
  std::uint64_t lastMove_ = 0;
  bool recordsStarted_ = false;
  bool movesStarted_ = false;
  std::string error_;
};

// Many parts as one: records of equal keys added (PgnPositionRecord::Add), moves of equal keys
// united with their games added, all in key order. Memory depends on the number of parts only
// through one block per open section.
class PgnPartMerge {
 public:
  // Opens the parts whose records and whose moves are merged (the lists may differ: a reading's
  // runs keep their moves only until the reading has inserted them). Every part must have been
  // read with `optionsText` when it is given. False (error()) when a part is refused, also when
  // the parts' origins disagree (see UniteOrigins).
  bool Open(const std::vector<std::string>& recordParts, const std::vector<std::string>& moveParts,
            const std::string* optionsText);
  // The origins of all the parts, united.
  const PartOrigin& origin() const { return origin_; }

  bool NextRecord(PgnPositionRecord& record);
  bool NextMove(PgnNewMove& move);
  // Set when a part turned out damaged or unreadable while it was read.
  const std::string& error() const { return error_; }

 private:
  std::vector<std::unique_ptr<PgnPartReader>> recordReaders_;
  std::vector<std::unique_ptr<PgnPartReader>> moveReaders_;
  std::vector<PgnPositionRecord> recordHeads_;
  std::vector<PgnNewMove> moveHeads_;
  std::vector<std::size_t> recordHeap_;  // readers with a head, smallest key on top
  std::vector<std::size_t> moveHeap_;
  PartOrigin origin_;
  std::string error_;
};

// One of `count` slices of the key space, so that parts can be merged by several processes, each
// taking its own keys: a key belongs to the bucket its scrambled position bits (the top 48, which
// a record and the moves from its position share) fall in, so that a bucket's moves find their
// positions among its records.
struct KeyBucket {
  std::uint32_t count = 1;
  std::uint32_t index = 0;
  bool Holds(std::uint64_t key) const {
    return count <= 1 || static_cast<std::uint32_t>((((key >> 16) * 0x9E3779B97F4A7C15ULL) >> 32) % count) == index;
  }
};

// Writes the merge of `recordParts` and `moveParts` (see PgnPartMerge) as the part `out`, only
// the keys of `bucket`; `durable` syncs it to the disk first (parts other processes read). Its
// origin is the parts' origins united with `origin`.
bool MergeParts(const std::vector<std::string>& recordParts, const std::vector<std::string>& moveParts,
                const std::string& out, const std::string& optionsText, const std::string* expectedOptions,
                std::string& error, const KeyBucket& bucket = {}, bool durable = false, const PartOrigin& origin = {});

}  // namespace vbm
