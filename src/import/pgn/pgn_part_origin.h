// What a part of PGN statistics was read from: the PGN files with their sizes at the time, and,
// for a reading that records only moves already in the book, which book that was. Parts add up
// only when they agree: a file read at two sizes changed between the readings, and moves read
// against one book mean nothing for another.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vbm {

class Book;

struct PartOrigin {
  std::map<std::string, std::int64_t> files;  // the path as the reading was given it -> its size in bytes
  std::optional<std::uint64_t> book;          // BookKeysFingerprint of the book an only-existing reading used

  friend bool operator==(const PartOrigin&, const PartOrigin&) = default;
};

// A fingerprint of the set of the book's keys: what decides which moves an only-existing reading
// records. Order does not matter, so an unsorted tail of new entries gives the same value.
std::uint64_t BookKeysFingerprint(const Book& book);

// Adds `other` (the origin of the part `otherName`) to `into`. False, with `error` naming the
// part, when a file appears at another size or the books differ; `into` may be half united then.
bool UniteOrigins(PartOrigin& into, const PartOrigin& other, const std::string& otherName, std::string& error);

// The origin as a part file stores it: per file, its size (8 bytes), the path's length (4) and the
// path, in path order; little-endian.
std::string EncodeOriginFiles(const PartOrigin& origin);
// The files of an encoded origin into `origin`; false when the bytes are not one (cut short,
// paths out of order or repeated).
bool DecodeOriginFiles(std::string_view bytes, PartOrigin& origin);

}  // namespace vbm
