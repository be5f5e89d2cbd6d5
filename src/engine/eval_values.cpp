/*
 * Holds, for one cache file, the preferred score of each position hash for display, and reloads it
 * only when the path, size or modification time changes. Find calls Refresh on every lookup.
 * Refresh costs one stat call when nothing has changed; otherwise it rereads the whole file and
 * rebuilds the map.
 */
#include "engine/eval_values.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/eval_cache.h"

namespace vbm {

namespace {

constexpr std::size_t kTagSize = 8;

// Computed bit by bit without a table; the parameters match the cache's Crc32, so the results are
// equal.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= bytes[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Reads `bytes` bytes as an unsigned little-endian number.
std::uint64_t Little(const std::uint8_t* p, std::size_t bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

void EvalValues::Refresh(const std::string& path) {
  struct stat info {};
  // A missing path or a directory counts as absent with size -1, so a file created later differs
  // and gets read.
  const bool exists = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const std::int64_t size = exists ? static_cast<std::int64_t>(info.st_size) : -1;
  const std::int64_t modified =
      exists ? static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : 0;
  if (path == path_ && size == size_ && modified == modified_) return;
  path_ = path;
  size_ = size;
  modified_ = modified;
  // Cleared before reading, so a vanished or untagged file leaves no old scores behind.
  scores_.clear();
  if (!exists) return;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kTagSize || std::memcmp(bytes.data(), EvalCache::kTag, kTagSize) != 0) return;
  // As the cache reads it: up to the first short or damaged record.
  for (std::size_t at = kTagSize; at + EvalCache::kRecordSize <= bytes.size(); at += EvalCache::kRecordSize) {
    const std::uint8_t* r = bytes.data() + at;
    // Reading stops at the first record whose checksum fails; records behind it are not read.
    if (Crc32(r, 20) != static_cast<std::uint32_t>(Little(r + 20, 4))) break;
    const std::uint8_t kind = r[8];
    if (kind < 1 || kind > 3) continue;
    std::uint64_t hash;
    std::memcpy(&hash, r, 8);
    const auto score = static_cast<std::int16_t>(Little(r + 10, 2));
    const std::uint64_t amount = Little(r + 12, 8);
    Best& best = scores_[hash];
    // A lower kind wins (depth over nodes over movetime); within a kind, the larger amount wins.
    // Through >=, the later of two equal records wins. Depth 18 read after nodes 100000 replaces
    // it, and not the other way round.
    if (best.kind == 0 || kind < best.kind || (kind == best.kind && amount >= best.amount))
      best = {kind, amount, score};
  }
}

std::optional<int> EvalValues::Find(const std::string& bookPath, const Hash8& position) {
  Refresh(EvalCachePath(bookPath));
  std::uint64_t hash;
  std::memcpy(&hash, position.data(), 8);
  const auto it = scores_.find(hash);
  if (it == scores_.end()) return std::nullopt;
  return it->second.score;
}

}  // namespace vbm
