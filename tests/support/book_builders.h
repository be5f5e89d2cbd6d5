// Books for tests and benchmarks: keys and records made from numbers, a book filled breadth-first
// from the start position, and raw copies of records for "nothing changed" checks.
// Free of the test framework, so the benchmarks can use it too.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "book/book_entry.h"
#include "book/book_store.h"
#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"

namespace vbm::test {

// The key whose eight bytes read big-endian give n, so numeric order is key order.
inline EntryKey KeyFromNumber(std::uint64_t n) {
  EntryKey k;
  for (int i = 7; i >= 0; --i) {
    k[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n & 0xFF);
    n >>= 8;
  }
  return k;
}

inline BookEntry Record(std::uint64_t keyNumber, std::int16_t value = kNoValue, std::uint8_t flags = 0,
                        std::uint8_t weight = 1) {
  BookEntry e{};
  const EntryKey k = KeyFromNumber(keyNumber);
  std::memcpy(e.key, k.data(), 8);
  e.value = value;
  e.flags = flags;
  e.weight = weight;
  return e;
}

// Inserts entries breadth-first from the start position until the book holds `count` of them
// (or no position is left), so that every entry is reachable from the start.
inline void BuildBreadthFirstBook(Book& book, std::int32_t count) {
  std::vector<Position> frontier(1);
  frontier[0].SetStartPosition();
  book.BeginBatch();
  MoveList list;
  while (book.entryCount() < count && !frontier.empty()) {
    std::vector<Position> next;
    for (const Position& pos : frontier) {
      GenerateMoves(pos, list);
      const Hash8 hash = ComputePositionHash(pos);
      for (int i = 0; i < list.moveCount && book.entryCount() < count; ++i) {
        const EntryKey key = MakeEntryKey(hash, ComputeMoveHash(pos, list[i].word()));
        if (book.FindEntry(key) >= 0) continue;
        book.Insert(key, 0);
        Position child = pos;
        ApplyMove(child, Move(list[i].from, list[i].to, list[i].promotion));
        next.push_back(child);
      }
    }
    frontier.swap(next);
  }
  book.EndBatch();
}

// The raw records of the book's used part.
using RawEntry = std::array<std::uint8_t, 12>;
inline std::vector<RawEntry> Snapshot(const Book& book) {
  std::vector<RawEntry> out(static_cast<std::size_t>(book.entryCount()));
  for (std::int32_t i = 0; i < book.entryCount(); ++i) std::memcpy(out[i].data(), &book[i], 12);
  return out;
}
inline RawEntry Raw(const BookEntry& e) {
  RawEntry r;
  std::memcpy(r.data(), &e, 12);
  return r;
}

}  // namespace vbm::test
