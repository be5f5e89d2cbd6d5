/*
 * Writes, reads and merges part files. PgnPartWriter writes a blank 88-byte header, the options
 * text and the encoded origin files to a temporary file. It then adds the records and the moves as
 * compressed blocks of codec streams; Finish fills in the header with counts, section sizes and
 * checksums and commits the file over the target. PgnPartReader checks that header and the file's
 * exact length, then reads each section through its own PartSection, which decompresses blocks and
 * verifies the section checksum after the last block; Advance splits each block back into streams
 * for the codecs. Moves are coded against the records' positions, so writer and reader both reopen
 * the record section through PartRecordPositions. PgnPartMerge runs a heap merge over many
 * readers, adding up items with equal keys, and MergeParts writes the result as a new part.
 */
#include "import/pgn/pgn_part_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string_view>

#include "book/book_entry.h"
#include "platform/little_endian.h"
#include "platform/zstd_block.h"

namespace vbm {

namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'B', 'M', 'P', 'A', 'R', 'T', 0x1A};
// Header layout by offset: magic 0, version 8, options length 12, record and move counts 16 and
// 24, their checksums 32 and 40, origin length 48, book flag 52, book 56, record and move section
// bytes 64 and 72, header checksum 80.
constexpr std::size_t kHeaderBytes = 88;
// The header before the checksum, which covers it.
constexpr std::size_t kCheckedHeaderBytes = 80;
// Caps the options and origin lengths taken from a header before Open allocates for them.
constexpr std::size_t kMostOptionsBytes = 1 << 16;
constexpr std::size_t kMostOriginBytes = std::size_t{1} << 24;
// The items of a block, uncompressed (large enough for the compression to find the fields'
// repeats, small enough for a merge of many parts); its header: those bytes and the frame's.
constexpr std::size_t kBlockBytes = 1 << 18;
// A block header holds the uncompressed and the stored byte counts, 4 bytes each.
constexpr std::size_t kBlockHeaderBytes = 8;
// zstd's default, still fast: it finds about a sixth more of the fields' repeats than level 1.
constexpr int kCompressionLevel = 3;

// Only a deepest-only reading has evaluations of the deepest search to keep apart.
bool KeepsDeepSums(const std::string& optionsText) { return optionsText.find("\ndeepest=1\n") != std::string::npos; }

std::string Reason(int err) { return std::strerror(err); }

// The options' lines on one line, for a message.
std::string OneLine(const std::string& text) {
  // Newlines before any text are dropped; every later newline becomes ", ".
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      if (!line.empty()) line += ", ";
    } else {
      line += c;
    }
  }
  return line;
}

std::uint64_t KeyOf(const PgnPositionRecord& r) { return KeyNumber(r.key.data()); }

}  // namespace

// A new reading option belongs in ReadingOptionsText below, one line; then this size changes too.
static_assert(sizeof(PgnReadOptions) == 36, "list the new reading option in ReadingOptionsText");

// One name=value line per option, in a fixed order. Readers compare this text byte for byte with
// the text in a part, so the order and spelling are part of the format.
std::string ReadingOptionsText(const PgnReadOptions& o) {
  std::string text;
  const auto option = [&text](const char* name, long long value) {
    text += name;
    text += '=';
    text += std::to_string(value);
    text += '\n';
  };
  // Every reading option that changes what is recorded, one line each.
  option("max-plies", o.maxPlies);
  option("only-existing", o.onlyExistingEntries);
  option("deepest", o.deepestOnly);
  option("default-elo", o.defaultElo);
  option("min-elo", o.minElo);
  option("min-time", o.minSeconds);
  option("from-date", o.fromDate);
  option("to-date", o.toDate);
  option("skip-unknown-results", o.skipUnknownResults);
  option("prune", o.prune);
  return text;
}

// ---------------------------------------------------------------------------------------------

void PartChecksum::Mix(std::uint64_t word) {
  // One xor, multiply and shift round per 64-bit word, so the order of the words matters.
  hash_ ^= word;
  hash_ *= 0xFF51AFD7ED558CCDULL;
  hash_ ^= hash_ >> 33;
}

// Bytes are packed little-endian into words across calls, so the result depends only on the byte
// sequence and not on how it is split. NextBlock adds a block's header and body separately, while
// the writer adds both in one call.
void PartChecksum::Add(const std::uint8_t* bytes, std::size_t count) {
  length_ += count;
  for (std::size_t i = 0; i < count; ++i) {
    word_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * filled_);
    if (++filled_ == 8) {
      Mix(word_);
      word_ = 0;
      filled_ = 0;
    }
  }
}

// Works on a copy, so more bytes may still be added afterwards. The partial word and then the
// length are mixed in, so inputs that differ only by trailing zero bytes give different values.
// Example: 10 bytes give one Mix for bytes 0 to 7, one for bytes 8 and 9, and one for the length
// 10.
std::uint64_t PartChecksum::value() const {
  PartChecksum last = *this;
  last.Mix(last.word_);
  last.Mix(last.length_);
  return last.hash_;
}

// ---------------------------------------------------------------------------------------------

PgnPartWriter::~PgnPartWriter() {
  if (file_ != nullptr) std::fclose(file_);  // the temporary file goes with out_
}

// Keeps the first error's message; later failures only keep failed_ set. Returns false so callers
// can return its result directly.
bool PgnPartWriter::Fail(const std::string& what) {
  if (!failed_) error_ = what;
  failed_ = true;
  return false;
}

bool PgnPartWriter::Open(const std::string& path, const std::string& optionsText, const PartOrigin& origin) {
  // The counter together with the process id keeps temporary names apart across calls and across
  // processes.
  static std::atomic<unsigned> counter{0};
  path_ = path;
  optionsText_ = optionsText;
  origin_ = origin;
  originFiles_ = EncodeOriginFiles(origin);
  // The deep-sum mode comes from the options text, just as the reader derives it from the same
  // text.
  recordCodec_ = std::make_unique<PartRecordCodec>(KeepsDeepSums(optionsText));
  const std::filesystem::path target(path);
  const std::string stem = target.filename().string() + ".tmp-";
  // Removes temporary files for this target that are named by the stem followed by what
  // IsNumberPair accepts.
  RemoveLeftovers(
      target.parent_path().string(),
      [&stem](std::string_view name) { return name.starts_with(stem) && IsNumberPair(name.substr(stem.size())); },
      LeftoverKind::kFile);
  const std::string pid = std::to_string(::getpid());
  if (!out_.Open(path, [&](unsigned) { return path + ".tmp-" + pid + "-" + std::to_string(counter++); })) {
    return Fail("Cannot write " + path + ": " + Reason(out_.error()));
  }
  // The FILE gets a duplicate descriptor of its own, so fclose does not close the descriptor that
  // out_ holds.
  const int fd = ::dup(out_.fd());
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    out_.Discard();
    return Fail("Cannot write " + path + ": " + Reason(err));
  }
  // The header is written last; its room, the options' text and the files read come first.
  const std::uint8_t zeros[kHeaderBytes] = {};
  // The 88 zero bytes hold the header's place until Finish seeks back and writes it.
  if (std::fwrite(zeros, 1, kHeaderBytes, file_) != kHeaderBytes ||
      std::fwrite(optionsText.data(), 1, optionsText.size(), file_) != optionsText.size() ||
      std::fwrite(originFiles_.data(), 1, originFiles_.size(), file_) != originFiles_.size()) {
    return Fail("Cannot write " + path + ": " + Reason(errno));
  }
  // The record section starts right after the options text and the origin files;
  // PartRecordPositions is opened at this offset.
  recordsAt_ = kHeaderBytes + optionsText.size() + originFiles_.size();
  return true;
}

// The checksum takes the bytes even after a failure; only the writing stops.
void PgnPartWriter::Write(const std::uint8_t* bytes, std::size_t count, PartChecksum& checksum) {
  checksum.Add(bytes, count);
  if (!failed_ && std::fwrite(bytes, 1, count, file_) != count) Fail("Cannot write " + path_ + ": " + Reason(errno));
}

// Lays out a block as a 4-byte length for each stream but the last, then the streams one after
// another; the reader takes the last stream as whatever remains.
void PgnPartWriter::FlushBlock() {
  const std::size_t count = Streams();
  std::vector<std::uint8_t> block(4 * (count - 1));
  bool empty = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count) PutU32(block.data() + 4 * i, static_cast<std::uint32_t>(streams_[i].size()));
    empty = empty && streams_[i].empty();
  }
  // Nothing is written for an empty block, so a second flush in a row (StartMoves followed by
  // Finish) adds no bytes.
  if (empty) return;
  for (std::size_t i = 0; i < count; ++i) block.insert(block.end(), streams_[i].begin(), streams_[i].end());
  // The 8 header bytes are reserved in front and filled in once the compressed size is known.
  stored_.assign(kBlockHeaderBytes, 0);
  std::string reason;
  if (!CompressBlock(block.data(), block.size(), kCompressionLevel, stored_, reason)) {
    Fail("Cannot write " + path_ + ": " + reason);
  }
  PutU32(stored_.data(), static_cast<std::uint32_t>(block.size()));
  // The stored count is everything in stored_ after the block header.
  PutU32(stored_.data() + 4, static_cast<std::uint32_t>(stored_.size() - kBlockHeaderBytes));
  // The block counts toward the section under way: records before StartMoves, moves after it.
  Write(stored_.data(), stored_.size(), inMoves_ ? moveSum_ : recordSum_);
  (inMoves_ ? moveBytes_ : recordBytes_) += stored_.size();
  for (std::vector<std::uint8_t>& stream : streams_) stream.clear();
}

// Adds an item's streams, coded by `encode`, to the block under way.
template <std::size_t kMost, class Encode>
void PgnPartWriter::Add(Encode encode) {
  // Each stream gets kMost bytes of room on the stack; a record uses streams 0 and 1 only.
  std::uint8_t bytes[kMoveStreams][kMost];
  std::array<std::uint8_t*, kMoveStreams> at{};
  for (std::size_t i = 0; i < kMoveStreams; ++i) at[i] = bytes[i];
  encode(at);
  const std::size_t count = Streams();
  // The size the block would have with this item, length prefix included. Past kBlockBytes the
  // block under way is written first, so no block's raw size exceeds kBlockBytes, which NextBlock
  // requires.
  std::size_t size = 4 * (count - 1);
  for (std::size_t i = 0; i < count; ++i) size += streams_[i].size() + static_cast<std::size_t>(at[i] - bytes[i]);
  if (size > kBlockBytes) FlushBlock();
  for (std::size_t i = 0; i < count; ++i) streams_[i].insert(streams_[i].end(), bytes[i], at[i]);
}

void PgnPartWriter::AddRecord(const PgnPositionRecord& record) {
  // All records must come before the moves, since the moves are coded against the records already
  // written; recordCodec_ exists only after Open.
  if (inMoves_ || !recordCodec_) {
    Fail("Cannot write " + path_ + ": a record after the moves");
    return;
  }
  Add<kMostRecordCodeBytes>(
      [&](std::array<std::uint8_t*, kMoveStreams>& at) { recordCodec_->Encode(record, at[0], at[1]); });
  ++records_;
}

void PgnPartWriter::StartMoves() {
  // Writes the last block of records, so recordBytes_ is the record section's final length.
  FlushBlock();
  inMoves_ = true;
  // positions_ is created even when the writer has failed, so AddMove can still dereference it.
  positions_ = std::make_unique<PartRecordPositions>();
  if (failed_ || file_ == nullptr) return;
  // fflush puts the records into the temporary file, which PartRecordPositions reads through its
  // own handle.
  if (std::fflush(file_) != 0 || !positions_->Open(out_.tempPath(), recordsAt_, recordBytes_)) {
    Fail("Cannot write " + path_ + ": " + Reason(errno));
  }
}

void PgnPartWriter::AddMove(const PgnNewMove& move) {
  // The first move closes the records.
  if (!inMoves_) StartMoves();
  Add<kMostMoveCodeBytes>(
      [&](std::array<std::uint8_t*, kMoveStreams>& at) { moveCodec_.Encode(move, *positions_, at); });
  ++moves_;
}

bool PgnPartWriter::Finish(bool durable) {
  if (file_ == nullptr) return Fail("Cannot write " + path_);
  FlushBlock();
  // The records read again must have been the ones written.
  if (positions_ && (positions_->failed() || positions_->damaged())) {
    Fail("Cannot write " + path_ + ": its records could not be read again");
  }
  std::uint8_t header[kHeaderBytes];
  std::memcpy(header, kMagic.data(), 8);
  PutU32(header + 8, kPartFormatVersion);
  PutU32(header + 12, static_cast<std::uint32_t>(optionsText_.size()));
  PutU64(header + 16, records_);
  PutU64(header + 24, moves_);
  PutU64(header + 32, recordSum_.value());
  PutU64(header + 40, moveSum_.value());
  PutU32(header + 48, static_cast<std::uint32_t>(originFiles_.size()));
  // The flag tells the reader whether the book value at offset 56 is present.
  PutU32(header + 52, origin_.book ? 1 : 0);
  PutU64(header + 56, origin_.book.value_or(0));
  PutU64(header + 64, recordBytes_);
  PutU64(header + 72, moveBytes_);
  // Covers the first 80 bytes plus the options and origin text, the same bytes that the reader
  // sums.
  PartChecksum headerSum;
  headerSum.Add(header, kCheckedHeaderBytes);
  headerSum.Add(reinterpret_cast<const std::uint8_t*>(optionsText_.data()), optionsText_.size());
  headerSum.Add(reinterpret_cast<const std::uint8_t*>(originFiles_.data()), originFiles_.size());
  PutU64(header + kCheckedHeaderBytes, headerSum.value());
  // The header goes to offset 0 only after the sections are flushed, and is flushed itself before
  // the file is closed.
  if (!failed_ && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
                   std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes || std::fflush(file_) != 0)) {
    Fail("Cannot write " + path_ + ": " + Reason(errno));
  }
  // fclose can report errors for data still buffered, so its result is checked too.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed && !failed_) Fail("Cannot write " + path_ + ": " + Reason(errno));
  if (failed_) {
    out_.Discard();
  } else if (!out_.Commit(AtomicFile::Existing::kReplace, durable)) {
    Fail("Cannot write " + path_ + ": " + Reason(out_.error()));
  }
  return !failed_;
}

// ---------------------------------------------------------------------------------------------

PartSection::~PartSection() {
  if (file_ != nullptr) std::fclose(file_);
}

// checksum is empty when the caller reads the section without verifying it, as PartRecordPositions
// does.
bool PartSection::Open(const std::string& path, std::uint64_t offset, std::uint64_t bytes,
                       std::optional<std::uint64_t> checksum) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  left_ = bytes;
  summed_ = checksum.has_value();
  expected_ = checksum.value_or(0);
  return true;
}

bool PartSection::NextBlock(const std::uint8_t*& begin, const std::uint8_t*& end) {
  if (damaged_ || failed_) return false;
  if (left_ == 0) {
    // The whole section is read: its bytes must match its checksum.
    if (summed_ && checksum_.value() != expected_) damaged_ = true;
    return false;
  }
  std::uint8_t header[kBlockHeaderBytes];
  // Bytes left that cannot even hold a block header mean the section's length and its blocks
  // disagree.
  if (left_ < kBlockHeaderBytes) {
    damaged_ = true;
    return false;
  }
  // A short read counts as an I/O failure, kept apart from damage so the message can give errno's
  // reason.
  if (std::fread(header, 1, kBlockHeaderBytes, file_) != kBlockHeaderBytes) {
    failed_ = true;
    return false;
  }
  const std::uint32_t raw = GetU32(header);
  const std::uint32_t stored = GetU32(header + 4);
  // Bounds first, so that a damaged header cannot make a large allocation.
  if (raw > kBlockBytes || stored > MostCompressedBytes(kBlockBytes) || stored > left_ - kBlockHeaderBytes) {
    damaged_ = true;
    return false;
  }
  // stored has been checked against the section's remaining bytes (left_ was at least 8, so left_
  // - 8 did not wrap) before the buffer grows.
  stored_.resize(stored);
  if (std::fread(stored_.data(), 1, stored, file_) != stored) {
    failed_ = true;
    return false;
  }
  // Both the header and the stored bytes are summed, matching what the writer's Write added.
  if (summed_) {
    checksum_.Add(header, kBlockHeaderBytes);
    checksum_.Add(stored_.data(), stored);
  }
  left_ -= kBlockHeaderBytes + stored;
  block_.resize(raw);
  std::string reason;
  if (!DecompressBlock(stored_.data(), stored, block_.data(), raw, reason)) {
    damaged_ = true;
    return false;
  }
  // The block stays valid until the next call reuses block_.
  begin = block_.data();
  end = block_.data() + raw;
  return true;
}

// ---------------------------------------------------------------------------------------------

bool PartRecordPositions::Open(const std::string& path, std::uint64_t offset, std::uint64_t bytes) {
  // No checksum is given: these reads follow the record section without verifying it.
  return section_.Open(path, offset, bytes, std::nullopt);
}

// Finds the next distinct position. A record block's first 4-byte length gives its key stream,
// which is the only stream read. key_ adds up differences across blocks, as
// PartRecordCodec::Decode does with lastKey_.
bool PartRecordPositions::Load() {
  while (!ended_) {
    while (keys_.done()) {
      const std::uint8_t* begin = nullptr;
      const std::uint8_t* end = nullptr;
      if (!section_.NextBlock(begin, end)) {
        ended_ = true;
        return false;
      }
      const auto size = static_cast<std::size_t>(end - begin);
      // A block too short for the length, or a length running past the block, counts as damage.
      if (size < 4 || GetU32(begin) > size - 4) {
        damaged_ = ended_ = true;
        return false;
      }
      keys_ = {begin + 4, begin + 4 + GetU32(begin)};
    }
    if (!PartRecordCodec::NextKey(keys_, key_)) {
      damaged_ = ended_ = true;
      return false;
    }
    // Records of one position but other low key bits are one position here.
    if (!started_ || (key_ >> 16) != position_) {
      started_ = true;
      position_ = key_ >> 16;
      return true;
    }
  }
  return false;
}

// The loaded position is kept once ready_ is set, so repeated Peeks return the same position.
bool PartRecordPositions::Peek(std::uint64_t& position) {
  if (!ready_) {
    if (!Load()) return false;
    ready_ = true;
  }
  position = position_;
  return true;
}

// ---------------------------------------------------------------------------------------------

bool PgnPartReader::Refuse(const std::string& message) {
  error_ = message;
  return false;
}

bool PgnPartReader::Open(const std::string& path, const std::string* optionsText) {
  path_ = path;
  // This handle is only for the header and the length check and is closed on every return; the
  // sections open the path again.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return Refuse("Cannot read " + path + ": " + Reason(errno));
  std::uint8_t header[kHeaderBytes];
  const std::size_t got = std::fread(header, 1, kHeaderBytes, file.get());
  // The magic is checked before the version, so an unrelated file gets its own message.
  if (got < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), header)) {
    return Refuse(path + " is not a part file of PGN statistics");
  }
  // The version comes first: an older part's header is laid out otherwise, and may be shorter.
  const std::uint32_t version = got >= 12 ? GetU32(header + 8) : kPartFormatVersion;
  if (version != kPartFormatVersion) {
    return Refuse(path + " is a part file of format version " + std::to_string(version) +
                  "; this program reads version " + std::to_string(kPartFormatVersion) + " only: read its games again");
  }
  if (got < kHeaderBytes) return Refuse(path + " is truncated: it ends inside its header");
  const std::uint32_t optionsLength = GetU32(header + 12);
  recordCount_ = GetU64(header + 16);
  moveCount_ = GetU64(header + 24);
  const std::uint64_t recordSum = GetU64(header + 32);
  const std::uint64_t moveSum = GetU64(header + 40);
  const std::uint64_t recordBytes = GetU64(header + 64);
  const std::uint64_t moveBytes = GetU64(header + 72);
  const std::uint32_t originLength = GetU32(header + 48);
  const std::uint32_t readAgainstBook = GetU32(header + 52);
  // Out-of-range values are refused before any allocation, with the same message as a checksum
  // mismatch.
  if (optionsLength > kMostOptionsBytes || originLength > kMostOriginBytes || readAgainstBook > 1) {
    return Refuse(path + " is damaged: its header does not match its checksum");
  }
  optionsText_.assign(optionsLength, '\0');
  std::string originFiles(originLength, '\0');
  if (std::fread(optionsText_.data(), 1, optionsLength, file.get()) != optionsLength ||
      std::fread(originFiles.data(), 1, originLength, file.get()) != originLength) {
    return Refuse(path + " is truncated: it ends inside its header");
  }
  PartChecksum headerSum;
  headerSum.Add(header, kCheckedHeaderBytes);
  headerSum.Add(reinterpret_cast<const std::uint8_t*>(optionsText_.data()), optionsText_.size());
  headerSum.Add(reinterpret_cast<const std::uint8_t*>(originFiles.data()), originFiles.size());
  // The origin files must also decode for the header to be accepted.
  if (headerSum.value() != GetU64(header + kCheckedHeaderBytes) || !DecodeOriginFiles(originFiles, origin_)) {
    return Refuse(path + " is damaged: its header does not match its checksum");
  }
  origin_.book.reset();
  if (readAgainstBook == 1) origin_.book = GetU64(header + 56);
  // A caller that passes options text requires the part's text to match it byte for byte.
  if (optionsText != nullptr && *optionsText != optionsText_) {
    return Refuse(path + " was read with other reading options (" + OneLine(optionsText_) + ") than these (" +
                  OneLine(*optionsText) + ")");
  }
  // Deep sums are read exactly when the writer wrote them, since both take the choice from the
  // same text.
  recordCodec_ = std::make_unique<PartRecordCodec>(KeepsDeepSums(optionsText_));
  // The length the header announces, against the file's (lengths too large for any file are
  // refused the same way).
  constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 52;
  const std::uint64_t recordsAt = kHeaderBytes + optionsLength + originLength;
  // With both sizes below 2^52 and the rest below 2^25, the sum cannot wrap 64 bits; otherwise
  // expected is the maximum and any real length falls short of it.
  const std::uint64_t expected = recordBytes < kMostBytes && moveBytes < kMostBytes
                                     ? recordsAt + recordBytes + moveBytes
                                     : std::numeric_limits<std::uint64_t>::max();
  if (::fseeko(file.get(), 0, SEEK_END) != 0) return Refuse("Cannot read " + path + ": " + Reason(errno));
  const auto length = static_cast<std::uint64_t>(::ftello(file.get()));
  if (length < expected) {
    return Refuse(
        path + " is truncated: it holds " + std::to_string(length) + " bytes of the " +
        (expected == std::numeric_limits<std::uint64_t>::max() ? std::string("more") : std::to_string(expected)) +
        " its header announces");
  }
  if (length > expected) {
    return Refuse(path + " is longer than its header announces (" + std::to_string(length) + " bytes instead of " +
                  std::to_string(expected) + ")");
  }
  records_.section = std::make_unique<PartSection>();
  moves_.section = std::make_unique<PartSection>();
  records_.left = recordCount_;
  moves_.left = moveCount_;
  moves_.streamCount = kMoveStreams;
  recordsAt_ = recordsAt;
  recordBytes_ = recordBytes;
  // Each section reads through its own handle with its own offset, length and checksum.
  if (!records_.section->Open(path, recordsAt, recordBytes, recordSum) ||
      !moves_.section->Open(path, recordsAt + recordBytes, moveBytes, moveSum)) {
    return Refuse("Cannot read " + path + ": " + Reason(errno));
  }
  return true;
}

// Makes the cursor's streams hold the next item's bytes, fetching blocks when every stream is used
// up, and counts the item off `left`.
bool PgnPartReader::Advance(Cursor& cursor, const char* what) {
  const auto blockDone = [&cursor] {
    for (std::size_t i = 0; i < cursor.streamCount; ++i) {
      if (!cursor.streams[i].done()) return false;
    }
    return true;
  };
  if (cursor.left == 0) {
    // Every item is read: the section must end here, where its checksum is checked.
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
    // Leftover stream bytes, or another block, mean more items than the header announces.
    if (!blockDone() || cursor.section->NextBlock(begin, end)) return Undecodable(what);
    // SectionEnded returns false in every case; with no failure and no damage error_ stays empty,
    // which callers take as a clean end.
    return SectionEnded(*cursor.section, what);
  }
  // A loop, so blocks whose streams are all empty are passed over.
  while (blockDone()) {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
    if (!cursor.section->NextBlock(begin, end)) {
      if (cursor.section->failed() || cursor.section->damaged()) return SectionEnded(*cursor.section, what);
      return Undecodable(what);  // fewer items than the header announces
    }
    // The streams' lengths but the last's, then the streams.
    const std::size_t lengths = 4 * (cursor.streamCount - 1);
    if (static_cast<std::size_t>(end - begin) < lengths) return Undecodable(what);
    const std::uint8_t* at = begin + lengths;
    for (std::size_t i = 0; i + 1 < cursor.streamCount; ++i) {
      const std::uint32_t length = GetU32(begin + 4 * i);
      // Each length is checked against the bytes still left, so no stream reaches past the block.
      if (length > static_cast<std::size_t>(end - at)) return Undecodable(what);
      cursor.streams[i] = {at, at + length};
      at += length;
    }
    cursor.streams[cursor.streamCount - 1] = {at, end};
  }
  --cursor.left;
  return true;
}

bool PgnPartReader::Undecodable(const char* what) {
  error_ = path_ + " is damaged: its " + what + " cannot be decoded";
  return false;
}

bool PgnPartReader::SectionEnded(const PartSection& section, const char* what) {
  if (section.failed()) {
    error_ = "Cannot read " + path_ + ": " + Reason(errno);
  } else if (section.damaged()) {
    error_ = path_ + " is damaged: its " + what + " do not match their checksum";
  }
  return false;
}

// Keys must rise strictly, so an equal key is refused as well.
bool PgnPartReader::InOrder(std::uint64_t key, std::uint64_t& last, bool& started, const char* what) {
  if (started && key <= last) {
    error_ = path_ + " is damaged: its " + what + " are not in key order";
    return false;
  }
  started = true;
  last = key;
  return true;
}

bool PgnPartReader::NextRecord(PgnPositionRecord& record) {
  // Once error_ is set, no further item is read.
  if (!records_.section || !error_.empty() || !Advance(records_, "records")) return false;
  // Streams 0 and 1 hold the record keys and fields, as AddRecord wrote them.
  if (!recordCodec_->Decode(records_.streams[0], records_.streams[1], record)) return Undecodable("records");
  return InOrder(KeyOf(record), lastRecord_, recordsStarted_, "records");
}

bool PgnPartReader::NextMove(PgnNewMove& move) {
  if (!moves_.section || !error_.empty() || !Advance(moves_, "moves")) return false;
  // The records' positions are opened on first use, as a second pass over the record section
  // independent of records_.
  if (!positions_) {
    positions_ = std::make_unique<PartRecordPositions>();
    if (!positions_->Open(path_, recordsAt_, recordBytes_)) {
      error_ = "Cannot read " + path_ + ": " + Reason(errno);
      return false;
    }
  }
  if (!moveCodec_.Decode(moves_.streams, *positions_, move)) {
    // The moves' positions come from the records: a fault there is theirs.
    if (positions_->failed()) {
      error_ = "Cannot read " + path_ + ": " + Reason(errno);
      return false;
    }
    if (positions_->damaged()) {
      error_ = path_ + " is damaged: its records " +
               (positions_->undecodable() ? "cannot be decoded" : "do not match their checksum");
      return false;
    }
    return Undecodable("moves");
  }
  return InOrder(move.key, lastMove_, movesStarted_, "moves");
}

// ---------------------------------------------------------------------------------------------

namespace {

// Opens every path and unites their origins into `origin`; false with the first refusal's
// message.
bool OpenAll(const std::vector<std::string>& paths, const std::string* optionsText,
             std::vector<std::unique_ptr<PgnPartReader>>& readers, PartOrigin& origin, std::string& error) {
  for (const std::string& path : paths) {
    auto reader = std::make_unique<PgnPartReader>();
    if (!reader->Open(path, optionsText)) {
      error = reader->error();
      return false;
    }
    if (!UniteOrigins(origin, reader->origin(), path, error)) return false;
    readers.push_back(std::move(reader));
  }
  return true;
}

// One step of a k-way merge: `heap` holds the readers with a head, the smallest key on top.
template <class Item, class Next, class KeyOfItem>
class MergeStep {
 public:
  // Holds references to state owned by PgnPartMerge, so a fresh MergeStep for each call carries on
  // where the previous one stopped.
  MergeStep(std::vector<std::unique_ptr<PgnPartReader>>& readers, std::vector<Item>& heads,
            std::vector<std::size_t>& heap, std::string& error, Next next, KeyOfItem key)
      : readers_(readers), heads_(heads), heap_(heap), error_(error), next_(next), key_(key) {}

  // Reads the first item of every reader.
  void Start() {
    heads_.assign(readers_.size(), Item{});
    for (std::size_t i = 0; i < readers_.size(); ++i) Advance(i);
  }

  // The smallest key's item, with the items of all readers at that key added by `add`.
  template <class Add>
  bool Take(Item& out, Add add) {
    if (heap_.empty() || !error_.empty()) return false;
    // Comparing with > turns the standard max-heap into a min-heap on key.
    const auto later = [this](std::size_t a, std::size_t b) { return key_(heads_[a]) > key_(heads_[b]); };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    std::size_t i = heap_.back();
    heap_.pop_back();
    // The taken reader moves on before equal keys are gathered; since its keys rise strictly, its
    // new head cannot be added again.
    out = heads_[i];
    Advance(i);
    // Every other reader whose head has the same key is folded into out and moved on; at most one
    // head per reader can hold that key.
    while (!heap_.empty() && key_(heads_[heap_.front()]) == key_(out)) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      i = heap_.back();
      heap_.pop_back();
      add(out, heads_[i]);
      Advance(i);
    }
    // An error met while advancing makes this step fail, even though out was filled.
    return error_.empty();
  }

 private:
  // A reader that ends cleanly just leaves the heap; the first error of any reader is kept.
  void Advance(std::size_t i) {
    if (next_(*readers_[i], heads_[i])) {
      heap_.push_back(i);
      std::push_heap(heap_.begin(), heap_.end(),
                     [this](std::size_t a, std::size_t b) { return key_(heads_[a]) > key_(heads_[b]); });
    } else if (!readers_[i]->error().empty() && error_.empty()) {
      error_ = readers_[i]->error();
    }
  }

  std::vector<std::unique_ptr<PgnPartReader>>& readers_;
  std::vector<Item>& heads_;
  std::vector<std::size_t>& heap_;
  std::string& error_;
  Next next_;
  KeyOfItem key_;
};

// The captureless lambdas convert to these function pointers, which name the MergeStep's types.
auto RecordStep(std::vector<std::unique_ptr<PgnPartReader>>& readers, std::vector<PgnPositionRecord>& heads,
                std::vector<std::size_t>& heap, std::string& error) {
  return MergeStep<PgnPositionRecord, bool (*)(PgnPartReader&, PgnPositionRecord&),
                   std::uint64_t (*)(const PgnPositionRecord&)>(
      readers, heads, heap, error, [](PgnPartReader& r, PgnPositionRecord& item) { return r.NextRecord(item); },
      [](const PgnPositionRecord& r) { return KeyOf(r); });
}

auto MoveStep(std::vector<std::unique_ptr<PgnPartReader>>& readers, std::vector<PgnNewMove>& heads,
              std::vector<std::size_t>& heap, std::string& error) {
  return MergeStep<PgnNewMove, bool (*)(PgnPartReader&, PgnNewMove&), std::uint64_t (*)(const PgnNewMove&)>(
      readers, heads, heap, error, [](PgnPartReader& r, PgnNewMove& item) { return r.NextMove(item); },
      [](const PgnNewMove& m) { return std::uint64_t{m.key}; });
}

}  // namespace

bool PgnPartMerge::Open(const std::vector<std::string>& recordParts, const std::vector<std::string>& moveParts,
                        const std::string* optionsText) {
  if (!OpenAll(recordParts, optionsText, recordReaders_, origin_, error_) ||
      !OpenAll(moveParts, optionsText, moveReaders_, origin_, error_)) {
    return false;
  }
  // Start reads the first item of every reader into its heap.
  RecordStep(recordReaders_, recordHeads_, recordHeap_, error_).Start();
  MoveStep(moveReaders_, moveHeads_, moveHeap_, error_).Start();
  return error_.empty();
}

bool PgnPartMerge::NextRecord(PgnPositionRecord& record) {
  return RecordStep(recordReaders_, recordHeads_, recordHeap_, error_)
      .Take(record, [](PgnPositionRecord& into, const PgnPositionRecord& r) { into.Add(r); });
}

bool PgnPartMerge::NextMove(PgnNewMove& move) {
  return MoveStep(moveReaders_, moveHeads_, moveHeap_, error_).Take(move, [](PgnNewMove& into, const PgnNewMove& m) {
    // Games are summed in 64 bits and then saturate: 4,000,000,000 plus 1,000,000,000 gives
    // 4,294,967,295.
    const std::uint64_t games = std::uint64_t{into.games} + m.games;
    into.games = static_cast<std::uint32_t>(std::min<std::uint64_t>(games, std::numeric_limits<std::uint32_t>::max()));
    // The smallest ply seen for the move is kept.
    into.ply = std::min(into.ply, m.ply);
  });
}

bool MergeParts(const std::vector<std::string>& recordParts, const std::vector<std::string>& moveParts,
                const std::string& out, const std::string& optionsText, const std::string* expectedOptions,
                std::string& error, const KeyBucket& bucket, bool durable, const PartOrigin& origin) {
  PgnPartMerge merge;
  // With a null expectedOptions the parts are not checked against any options text.
  if (!merge.Open(recordParts, moveParts, expectedOptions)) {
    error = merge.error();
    return false;
  }
  PartOrigin united = merge.origin();
  // The origin passed by the caller is united with the parts' origins.
  if (!UniteOrigins(united, origin, out, error)) return false;
  PgnPartWriter writer;
  if (!writer.Open(out, optionsText, united)) {
    error = writer.error();
    return false;
  }
  PgnPositionRecord record;
  // All records come first, then the moves, the order the writer requires; bucket keeps only the
  // keys it holds.
  while (merge.NextRecord(record)) {
    if (bucket.Holds(KeyNumber(record.key.data()))) writer.AddRecord(record);
  }
  PgnNewMove move;
  // A record error stops the moves from being read at all.
  while (merge.error().empty() && merge.NextMove(move)) {
    if (bucket.Holds(move.key)) writer.AddMove(move);
  }
  if (!merge.error().empty()) {
    error = merge.error();
    return false;  // the writer removes its temporary file
  }
  if (!writer.Finish(durable)) {
    error = writer.error();
    return false;
  }
  return true;
}

}  // namespace vbm
