/*
 * Keeps the record of what a part was read from: a book's key fingerprint, the uniting of two
 * parts' origins, and the byte form of the file list in a part's header. UniteOrigins accepts a
 * file only at one size and a book only with one fingerprint. EncodeOriginFiles and
 * DecodeOriginFiles are each other's inverse over the map's path order.
 */
#include "import/pgn/pgn_part_origin.h"

#include "book/book_entry.h"
#include "book/book_store.h"

namespace vbm {

namespace {

// Scrambles all 64 bits with shifts and odd multiplies, so that nearby keys give far-apart values
// before they are summed.
std::uint64_t Mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

// Little-endian, low byte first: v = 0x0102 with bytes = 2 appends 0x02 then 0x01.
void PutNumber(std::string& out, std::uint64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out += static_cast<char>(static_cast<std::uint8_t>(v >> (8 * b)));
}

// The caller must make sure `in` holds at least `bytes` bytes.
std::uint64_t GetNumber(std::string_view in, int bytes) {
  std::uint64_t v = 0;
  for (int b = 0; b < bytes; ++b) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in[b])) << (8 * b);
  return v;
}

}  // namespace

std::uint64_t BookKeysFingerprint(const Book& book) {
  // A sum of well-mixed keys: the same for any order, and two sets of keys meet only by chance.
  std::uint64_t sum = Mixed(static_cast<std::uint64_t>(book.entryCount()));
  const BookEntry* entries = book.data();
  for (std::int32_t i = 0; i < book.entryCount(); ++i) sum += Mixed(KeyNumber(entries[i]));
  return sum;
}

bool UniteOrigins(PartOrigin& into, const PartOrigin& other, const std::string& otherName, std::string& error) {
  for (const auto& [path, size] : other.files) {
    // emplace keeps the size already held, so the same path at the same size passes silently.
    const auto [it, added] = into.files.emplace(path, size);
    if (!added && it->second != size) {
      error = otherName + " was read from " + path + " at " + std::to_string(size) + " bytes, other parts at " +
              std::to_string(it->second) + " bytes: the file changed between the readings";
      return false;
    }
  }
  // A part without a book leaves `into.book` as it was; the first book seen is adopted.
  if (other.book) {
    if (into.book && *into.book != *other.book) {
      error = otherName + " was read against another book than the other parts (--only-existing)";
      return false;
    }
    into.book = other.book;
  }
  return true;
}

std::string EncodeOriginFiles(const PartOrigin& origin) {
  std::string out;
  for (const auto& [path, size] : origin.files) {
    PutNumber(out, static_cast<std::uint64_t>(size), 8);
    PutNumber(out, path.size(), 4);
    out += path;
  }
  return out;
}

bool DecodeOriginFiles(std::string_view bytes, PartOrigin& origin) {
  origin.files.clear();
  const std::string* last = nullptr;
  while (!bytes.empty()) {
    // 12 bytes: the 8-byte size and the 4-byte path length.
    if (bytes.size() < 12) return false;
    const auto size = static_cast<std::int64_t>(GetNumber(bytes, 8));
    const std::uint64_t length = GetNumber(bytes.substr(8), 4);
    bytes.remove_prefix(12);
    if (size < 0 || length > bytes.size()) return false;
    std::string path(bytes.substr(0, length));
    bytes.remove_prefix(length);
    // In path order and each once, as they are written: anything else was not written so.
    if (last != nullptr && !(*last < path)) return false;
    // `last` points at a key inside the map, and std::map keeps its keys in place across later
    // inserts.
    last = &origin.files.emplace(std::move(path), size).first->first;
  }
  return true;
}

}  // namespace vbm
