/*
 * Keeps the deepest known score for each pair of position hash and search kind in an in-memory
 * open-addressed table, filled from an append-only file at Open and extended by Append. Open
 * resets every counter and the table, reads the whole file, checks its tag, sizes the table for
 * all records, then walks the fixed-size records, feeding each one that passes its checksum to
 * Remember. Afterwards it cuts off a torn tail and writes the tag when the file had none. Append
 * updates the table first and then writes one checksummed record. Grow keeps the slot count a
 * power of two with at most half in use, so every probe loop meets a free slot.
 */
#include "engine/eval_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace vbm {
namespace {

// The length of kTag without its terminating zero.
constexpr std::size_t kTagSize = 8;
// Bytes 0-19 are covered by the checksum, which is stored at offset 20, directly behind them.
constexpr std::size_t kCheckedBytes = 20;

// Built at compile time so that Crc32 needs one table lookup per byte instead of eight bit steps.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// The CRC-32 of zip and PNG.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Assembled from the lowest byte up, so the result does not depend on the host's byte order: the
// bytes 34 12 give 0x1234.
template <typename T>
T ReadLittle(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
  return v;
}

// The value goes through uint64_t, so a negative int16_t writes its two's-complement low bytes: -1
// becomes FF FF.
template <typename T>
void WriteLittle(std::uint8_t* p, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    p[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}

// Reads the 8 hash bytes as one number in host byte order.
std::uint64_t HashNumber(const Hash8& h) {
  std::uint64_t n;
  std::memcpy(&n, h.data(), 8);
  return n;
}

// The buffer is sized from fstat, and pread reads at explicit offsets, independent of the O_APPEND
// file position. Any error other than EINTR fails the whole read.
bool ReadAll(int fd, std::vector<std::uint8_t>& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shorter than it said: what is there is read
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

// write may accept fewer bytes than asked, so it loops. A return of 0 counts as failure, so the
// loop cannot spin forever.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Kind 0 marks a free slot, so a record holding 0 must never reach the table.
bool KnownKind(std::uint8_t kind) { return kind >= 1 && kind <= 3; }

// Where the table's probing for (hash, kind) starts.
std::size_t SlotIndex(std::uint64_t hash, std::uint8_t kind, std::size_t mask) {
  // The kind is mixed in so that one position's depth, node and time records start probing at
  // different slots. The mask is the slot count minus one, which needs a power-of-two table.
  return static_cast<std::size_t>((hash ^ (hash >> 29) ^ (std::uint64_t{kind} * 0x9E3779B97F4A7C15u)) & mask);
}

}  // namespace

EvalCache::~EvalCache() { Close(); }

EvalCache::Status EvalCache::Open(const std::string& path) {
  Close();
  slots_.clear();
  used_ = 0;
  recordsRead_ = recordsAppended_ = recordsDamaged_ = 0;
  bytesDropped_ = 0;
  reason_.clear();
  // With O_APPEND every record lands at the end of the file, after the ftruncate below as well.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::vector<std::uint8_t> bytes;
  if (fd_ < 0 || !ReadAll(fd_, bytes)) {
    reason_ = std::strerror(errno);
    Close();
    return Status::kFailed;
  }
  const std::string_view tag(kTag, kTagSize);
  const std::size_t tagBytes = std::min(bytes.size(), kTagSize);
  // Only as many bytes as the file holds are compared. An empty file passes, and so does one torn
  // inside a matching tag; either is then rewritten from zero.
  if (tagBytes > 0 && std::memcmp(bytes.data(), tag.data(), tagBytes) != 0) {
    Close();
    return Status::kNotACache;
  }
  // Room for every record at once, so the table is not grown again and again while reading.
  while (2 * (bytes.size() / kRecordSize) > slots_.size()) Grow();
  std::size_t end = kTagSize;
  if (bytes.size() < kTagSize) {
    end = 0;  // a torn tag: written again below
  } else {
    // Records have a fixed size and a checksum each: a damaged one is skipped and the ones behind
    // it still line up. Only a short last record is a torn end.
    for (; end + kRecordSize <= bytes.size(); end += kRecordSize) {
      const std::uint8_t* r = bytes.data() + end;
      // Byte 8 holds the kind and bytes 20-23 the stored checksum.
      if (ReadLittle<std::uint32_t>(r + kCheckedBytes) != Crc32(r, kCheckedBytes) || !KnownKind(r[8])) {
        ++recordsDamaged_;
        continue;
      }
      // The fields are the hash (bytes 0-7), the kind (8), the amount (12-19) and the score
      // (10-11).
      Remember(ReadLittle<std::uint64_t>(r), static_cast<SearchLimit::Kind>(r[8]), ReadLittle<std::uint64_t>(r + 12),
               ReadLittle<std::int16_t>(r + 10));
      ++recordsRead_;
    }
  }
  // Example: 85 bytes hold the tag and three whole records, which end at 80. The remaining 5 bytes
  // are dropped and truncated, so the next append starts at 80.
  if (end < bytes.size()) {
    bytesDropped_ = bytes.size() - end;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) {
      reason_ = std::strerror(errno);
      Close();
      return Status::kFailed;
    }
  }
  // end is 0 only when the file held fewer bytes than the tag, including a new empty file.
  if (end == 0 && !WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(kTag), kTagSize)) {
    reason_ = std::strerror(errno);
    Close();
    return Status::kFailed;
  }
  return Status::kOk;
}

// Every entry is reinserted because its start index depends on the mask. The first growth makes
// 1024 slots.
void EvalCache::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
  used_ = 0;
  for (const Slot& s : old) {
    if (s.kind != 0) {
      SlotOf(s.hash, s.kind) = s;
      ++used_;
    }
  }
}

// Callers must have grown the table first. Remember does this, since 2 * 1 > 0 grows an empty
// table.
EvalCache::Slot& EvalCache::SlotOf(std::uint64_t hash, std::uint8_t kind) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = SlotIndex(hash, kind, mask);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.kind == 0 || (s.hash == hash && s.kind == kind)) return s;
  }
}

const EvalCache::Slot* EvalCache::FindSlot(std::uint64_t hash, std::uint8_t kind) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = SlotIndex(hash, kind, mask);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // Nothing is ever removed, so a stored entry never lies beyond a free slot on its probe path.
    if (s.kind == 0) return nullptr;
    if (s.hash == hash && s.kind == kind) return &s;
  }
}

void EvalCache::Remember(std::uint64_t hash, SearchLimit::Kind kind, std::uint64_t amount, std::int16_t score) {
  // Growing before the insert keeps the table at most half full.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const auto k = static_cast<std::uint8_t>(kind);
  Slot& s = SlotOf(hash, k);
  if (s.kind == 0) {
    ++used_;
  } else if (s.amount > amount) {
    return;  // a deeper search of the position is known
  }
  // An equal amount replaces the old entry, so the later of two equally deep records wins.
  s = Slot{hash, amount, score, k};
}

std::optional<std::int16_t> EvalCache::Find(const Hash8& position, const SearchLimit& limit) const {
  const Slot* s = FindSlot(HashNumber(position), static_cast<std::uint8_t>(limit.kind));
  // A stored depth of 20 answers a limit of depth 18 but not one of depth 22.
  if (s == nullptr || s->amount < limit.amount) return std::nullopt;
  return s->score;
}

bool EvalCache::Append(const Hash8& position, const SearchLimit& limit, std::int16_t score) {
  // The record is remembered even when the file is closed, so Find sees it either way.
  Remember(HashNumber(position), limit.kind, limit.amount, score);
  if (fd_ < 0) return false;
  // Zero-initialising keeps byte 9 at 0, as the format requires.
  std::uint8_t r[kRecordSize] = {};
  std::memcpy(r, position.data(), 8);
  r[8] = static_cast<std::uint8_t>(limit.kind);
  WriteLittle<std::int16_t>(r + 10, score);
  WriteLittle<std::uint64_t>(r + 12, limit.amount);
  WriteLittle<std::uint32_t>(r + kCheckedBytes, Crc32(r, kCheckedBytes));
  if (!WriteAll(fd_, r, kRecordSize)) {
    // Perhaps half a record went out: nothing more is appended behind it. The next Open cuts it off.
    reason_ = std::strerror(errno);
    Close();
    return false;
  }
  ++recordsAppended_;
  return true;
}

void EvalCache::Close() {
  if (fd_ < 0) return;
  ::fsync(fd_);
  ::close(fd_);
  // Setting fd_ to -1 makes a second Close do nothing and makes Append return false.
  fd_ = -1;
}

}  // namespace vbm
