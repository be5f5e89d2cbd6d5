// The walk looks up each position's entries once, as one range of the sorted book, and skips the
// moves of positions that have none. These tests hold it to the walk written plainly: one lookup
// per generated move, in a book with duplicate keys and foreign entries sharing a position's key
// bytes. A visitor that changes the book under the walk: tests/walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "chess/movegen.h"

namespace vbm::walktest {
namespace {

// The walk as first written: generate, then FindEntry for every move, recursing into new entries.
struct PlainWalk {
  explicit PlainWalk(const Book& b) : book(b), visits(static_cast<std::size_t>(b.entryCount()) + 1, 0) {}

  void Walk(const Position& pos) {
    MoveList list;
    GenerateMoves(pos, list);
    const Hash8 hash = ComputePositionHash(pos);
    const std::int32_t before = visited;
    for (int i = 0; i < list.moveCount; ++i) {
      const std::uint16_t word = list[i].word();
      const std::int32_t idx = book.FindEntry(hash, ComputeMoveHash(pos, word));
      if (idx < 0 || ++visits[static_cast<std::size_t>(idx)] > 1) continue;
      ++visited;
      const BookEntry& e = book[idx];
      exported += Record(word, e.value, e.flags, e.weight);
      Position child = pos;
      ApplyMove(child, list[i].move());
      Walk(child);
    }
    if (visited == before) ++leaves;
    exported += Record(0);
  }

  const Book& book;
  std::vector<std::int32_t> visits;
  std::int32_t visited = 0;
  std::int32_t leaves = 0;
  std::string exported;
};

class WalkLookupTest : public WalkFixture {
 protected:
  WalkLookupTest() : WalkFixture(60000) {}

  // Loads the records as a book file would and sorts them.
  void Load(const std::vector<BookEntry>& records) {
    ASSERT_TRUE(s.run().writableBook().PrepareLoad(static_cast<std::int32_t>(records.size())));
    std::copy(records.begin(), records.end(), s.run().writableBook().data());
    s.run().writableBook().SortBook(0, s.book().entryCount() - 1);
  }
};

// Entries keyed like real ones plus what a loaded book may also hold: the same key twice with
// other data, foreign move keys in walked positions (more of them at the start than a position
// steps over), and entries of positions the walk never reaches. Large enough for the bucket index.
TEST_F(WalkLookupTest, ExportsAndCountsExactlyAsOneLookupPerMove) {
  Book built(40000);
  BuildBreadthFirstBook(built, 34000);
  std::vector<BookEntry> records(built.data(), built.data() + built.entryCount());
  std::mt19937_64 rng(11);
  const Hash8 start = ComputePositionHash(test::Start());
  const std::uint64_t startPrefix = KeyNumber(MakeEntryKey(start, Hash8{}));
  for (int i = 0; i < 300; ++i) {
    BookEntry twin = records[rng() % 34000];
    twin.weight = static_cast<std::uint8_t>(1 + rng() % 200);
    twin.value = static_cast<std::int16_t>(static_cast<int>(rng() % 601) - 300);
    records.push_back(twin);
    const BookEntry& walked = records[rng() % 34000];
    records.push_back(test::Record((KeyNumber(walked) & ~0xFFFFULL) | (rng() & 0xFFFF), 0, 0, 7));
    records.push_back(test::Record(startPrefix | (rng() & 0xFFFF), 0, 0, 9));
    records.push_back(test::Record(rng()));
  }
  Load(records);
  const std::int32_t count = s.book().entryCount();

  PlainWalk plain(s.book());
  plain.Walk(test::Start());
  ASSERT_GT(plain.visited, 34000 / 2) << "the walk must reach most of the book";

  ScratchFolder folder;
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = folder.File("walk.bin");
  AnalysisResult result;
  Execute(request, &result);
  EXPECT_EQ(result.visitedEntries, plain.visited);
  EXPECT_EQ(result.leafCount, plain.leaves);
  EXPECT_TRUE(ReadBytes(request.exportPath) == plain.exported) << "the export lists other entries or another order";

  AnalysisRequest orphans;
  orphans.operation = AnalysisOperation::kRemoveOrphans;
  Execute(orphans, &result);
  const auto reached = static_cast<std::int32_t>(
      std::count_if(plain.visits.begin(), plain.visits.end(), [](std::int32_t v) { return v > 0; }));
  EXPECT_EQ(result.orphansRemoved, count - reached);
  EXPECT_EQ(s.book().entryCount(), reached);
}
}  // namespace
}  // namespace vbm::walktest
