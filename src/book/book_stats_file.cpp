#include "book/book_stats_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "book/book_file.h"
#include "platform/atomic_file.h"
#include "platform/little_endian.h"

namespace vbm {

namespace {

// The whole file in one read where it can: a stream read byte by byte would take longer than
// decoding what it reads. 0, or the errno of the failure.
int ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0) bytes.resize(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  std::size_t done = 0;
  while (err == 0) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file may have grown
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return err;
}

constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'B', 'M', 'S', 'T', 'A', 'T', 0x1A};
constexpr std::size_t kHeaderBytes = 56;

// Four lanes of multiply-and-fold over 8-byte words, so that a 120 MB book is summed at memory
// speed; the length and the tail bytes are folded in at the end.
std::uint64_t Checksum(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  std::uint64_t lane[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int l = 0; l < 4; ++l) {
      std::uint64_t w;
      std::memcpy(&w, bytes + i + 8 * l, 8);
      lane[l] = (lane[l] ^ w) * kMul;
      lane[l] ^= lane[l] >> 31;
    }
  }
  std::uint64_t h = count;
  for (int l = 0; l < 4; ++l) h = ((h ^ lane[l]) * kMul) ^ (h >> 29);
  for (; i < count; ++i) h = ((h ^ bytes[i]) * kMul) ^ (h >> 29);
  return h ^ (h >> 32);
}

void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads a number of at most 10 bytes; false at the end of the body or for an over-long one.
bool GetVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const std::uint8_t byte = *p++;
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

constexpr int kYearBase = 2000;

std::uint64_t YearCode(std::uint16_t year) {
  if (year == 0) return 0;
  const std::int64_t d = std::int64_t{year} - kYearBase;
  return 1 + (d >= 0 ? static_cast<std::uint64_t>(2 * d) : static_cast<std::uint64_t>(-2 * d - 1));
}
bool YearOfCode(std::uint64_t code, std::uint16_t& year) {
  if (code == 0) {
    year = 0;
    return true;
  }
  const std::uint64_t z = code - 1;
  const std::int64_t d = (z & 1) != 0 ? -static_cast<std::int64_t>((z + 1) / 2) : static_cast<std::int64_t>(z / 2);
  const std::int64_t y = kYearBase + d;
  if (y < 1 || y > 65535) return false;
  year = static_cast<std::uint16_t>(y);
  return true;
}

// The single-game byte: the result and whether the mover's Elo is known.
int SingleShape(const PositionEvidence& e) {
  if (e.games != 1 || e.eloCount > 1 || e.whiteWins + e.draws + e.blackWins > 1) return -1;
  const int result = e.whiteWins == 1 ? 0 : e.draws == 1 ? 1 : e.blackWins == 1 ? 2 : 3;
  return result + (e.eloCount == 1 ? 4 : 0);
}

std::string Reason(int err) { return std::strerror(err); }

}  // namespace

std::string StatsPathOf(const std::string& bookPath) { return bookPath + ".stats"; }

std::uint64_t BookFingerprint(const Book& book) {
  return Checksum(reinterpret_cast<const std::uint8_t*>(book.data()),
                  static_cast<std::size_t>(book.entryCount()) * sizeof(BookEntry));
}

std::string EncodeStats(const BookStats& stats, std::uint64_t fingerprint) {
  std::string out(kHeaderBytes, '\0');
  out.reserve(kHeaderBytes + 12 * stats.size());
  std::uint64_t last = 0;
  for (const auto& [key, e] : stats.items()) {
    PutVarint(out, key - last);
    last = key;
    PutVarint(out, e.games);
    const int shape = SingleShape(e);
    if (shape >= 0) {
      out.push_back(static_cast<char>(shape));
    } else {
      PutVarint(out, e.whiteWins);
      PutVarint(out, e.draws);
      PutVarint(out, e.blackWins);
      PutVarint(out, e.eloCount);
    }
    if (e.eloCount > 0) PutVarint(out, e.eloSum);
    PutVarint(out, YearCode(e.latestYear));
  }
  auto* header = reinterpret_cast<std::uint8_t*>(out.data());
  std::memcpy(header, kMagic.data(), kMagic.size());
  PutU32(header + 8, kStatsFormatVersion);
  PutU32(header + 12, 0);
  PutU64(header + 16, stats.size());
  PutU64(header + 24, fingerprint);
  const std::size_t bodyBytes = out.size() - kHeaderBytes;
  PutU64(header + 32, bodyBytes);
  PutU64(header + 40, Checksum(header + kHeaderBytes, bodyBytes));
  PutU64(header + 48, Checksum(header, 48));
  return out;
}

StatsLoadResult LoadStatsFile(const std::string& path, std::uint64_t fingerprint, BookStats& stats,
                              std::string& error) {
  stats = BookStats{};
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return StatsLoadResult::kNoFile;
  const auto refuse = [&](const std::string& reason) {
    error = "The statistics file " + path + " was not loaded: " + reason + ". The book opens without statistics.";
    return StatsLoadResult::kRefused;
  };
  std::string bytes;
  if (const int err = ReadWholeFile(path, bytes); err != 0) return refuse(Reason(err));
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (bytes.size() < kHeaderBytes || std::memcmp(p, kMagic.data(), kMagic.size()) != 0) {
    return refuse("it is not a statistics file");
  }
  // The version first: another version's header need not be laid out as this one's.
  const std::uint32_t version = GetU32(p + 8);
  if (version != kStatsFormatVersion) {
    return refuse("it is of format version " + std::to_string(version) + "; this program reads version " +
                  std::to_string(kStatsFormatVersion));
  }
  if (GetU64(p + 48) != Checksum(p, 48)) return refuse("its header is damaged");
  const std::uint64_t bodyBytes = GetU64(p + 32);
  if (bytes.size() - kHeaderBytes != bodyBytes) return refuse("it is cut short or has bytes past its end");
  if (GetU64(p + 40) != Checksum(p + kHeaderBytes, bodyBytes)) return refuse("its checksum is wrong");
  if (GetU64(p + 24) != fingerprint) return refuse("it belongs to another book, or to another state of this one");

  const std::uint64_t count = GetU64(p + 16);
  // Every position takes at least 4 bytes, which bounds what a forged count can make us reserve.
  if (count > bodyBytes / 4) return refuse("its number of positions does not match its length");
  std::vector<BookStats::Item> items;
  items.reserve(static_cast<std::size_t>(count));
  const std::uint8_t* at = p + kHeaderBytes;
  const std::uint8_t* end = at + bodyBytes;
  std::uint64_t key = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t distance = 0, games = 0, w = 0, d = 0, b = 0, eloCount = 0, eloSum = 0, yearCode = 0;
    if (!GetVarint(at, end, distance) || (i > 0 && distance == 0) || distance > ~key) {
      return refuse("its positions are out of order");
    }
    key += distance;
    if (!GetVarint(at, end, games)) return refuse("it ends inside a position");
    if (games == 1) {
      if (at == end || *at > 7) return refuse("a position's result is damaged");
      const std::uint8_t shape = *at++;
      const int result = shape & 3;
      w = result == 0;
      d = result == 1;
      b = result == 2;
      eloCount = shape >> 2;
    } else if (!GetVarint(at, end, w) || !GetVarint(at, end, d) || !GetVarint(at, end, b) ||
               !GetVarint(at, end, eloCount)) {
      return refuse("it ends inside a position");
    }
    if (eloCount > 0 && !GetVarint(at, end, eloSum)) return refuse("it ends inside a position");
    if (!GetVarint(at, end, yearCode)) return refuse("it ends inside a position");
    PositionEvidence e;
    constexpr std::uint64_t kMost = 0xFFFFFFFFu;
    std::uint16_t year = 0;
    if (games > kMost || w + d + b > games || eloCount > games || !YearOfCode(yearCode, year)) {
      return refuse("a position's counts are damaged");
    }
    e.games = static_cast<std::uint32_t>(games);
    e.whiteWins = static_cast<std::uint32_t>(w);
    e.draws = static_cast<std::uint32_t>(d);
    e.blackWins = static_cast<std::uint32_t>(b);
    e.eloCount = static_cast<std::uint32_t>(eloCount);
    e.eloSum = eloSum;
    e.latestYear = year;
    items.emplace_back(key, e);
  }
  if (at != end) return refuse("it has bytes past its last position");
  stats.Assign(std::move(items));
  return StatsLoadResult::kLoaded;
}

bool SaveStatsFile(const std::string& path, const BookStats& stats, std::uint64_t fingerprint, std::string& error) {
  RemoveStaleSaveFiles(path);
  const auto fail = [&](const std::string& reason) {
    error = "Couldn't save the statistics file: " + path + "\r\n" + reason;
    return false;
  };
  if (stats.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(Reason(errno));
    return true;
  }
  const std::string bytes = EncodeStats(stats, fingerprint);
  static std::atomic<unsigned> counter{0};
  const std::string prefix = path + kSaveTempInfix + std::to_string(::getpid()) + "-";
  const int err =
      WriteFileAtomically(path, bytes, [&](unsigned) { return prefix + std::to_string(counter++) + ".tmp"; });
  if (err != 0) return fail(Reason(err));
  return true;
}

}  // namespace vbm
