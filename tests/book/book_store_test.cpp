/*
 * Tests the in-memory book: a sorted array of fixed-size records with a count of live entries,
 * searched by binary search and, in large books, through a bucket index. Each search test keeps a
 * plain sorted vector of key numbers next to the book and compares the book's answers with
 * std::lower_bound and std::upper_bound on it. Batches leave inserted entries staged and unmoved
 * until the outermost EndBatch merges them. A followed index, registered by FollowIndex, is moved
 * along by inserts, merges, compaction and reset. Sort results are compared as multisets through
 * Canonical, so no record may be lost or duplicated.
 */
#include "book/book_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "support/book_builders.h"

namespace vbm {
namespace {

using test::KeyFromNumber;
using test::Record;

// Only slots below entryCount are read, so a stale copy left in a freed slot never shows up here.
std::vector<std::uint64_t> Keys(const Book& book) {
  std::vector<std::uint64_t> keys;
  for (std::int32_t i = 0; i < book.entryCount(); ++i) keys.push_back(KeyNumber(book[i]));
  return keys;
}

// Fills a book with these records as a file load would, in the given order.
void LoadRecords(Book& book, const std::vector<BookEntry>& records) {
  // An ASSERT in a helper returns only from the helper, so the calling test goes on. The raw copy
  // skips Insert and keeps the given order, which is why callers sort afterwards or test IsSorted
  // on purpose.
  ASSERT_TRUE(book.PrepareLoad(static_cast<std::int32_t>(records.size())));
  std::copy(records.begin(), records.end(), book.data());
}

// Equal only when every byte of the two objects matches, so weight, value and flags count as well
// as the key.
bool SameRecord(const BookEntry& a, const BookEntry& b) { return std::memcmp(&a, &b, sizeof(BookEntry)) == 0; }

// Records ordered by all 12 bytes, to compare two books as multisets.
std::vector<BookEntry> Canonical(const BookEntry* first, std::size_t n) {
  // Sorting by raw bytes gives one total order, so two arrays holding the same records in any
  // order end up identical, even where records share a key.
  std::vector<BookEntry> v(first, first + n);
  std::sort(v.begin(), v.end(),
            [](const BookEntry& a, const BookEntry& b) { return std::memcmp(&a, &b, sizeof(BookEntry)) < 0; });
  return v;
}

// The expected code is 0 when a sorts first, 1 when after and 2 when equal. The cases show byte 0
// weighs most and bytes compare unsigned, and KeyNumber must read the bytes in that same order.
TEST(CompareKeys, ComparesUnsignedBytesFromByteZero) {
  struct Case {
    EntryKey a;
    EntryKey b;
    int expected;
  };
  // The byte-6 case has 0x90 against 0x10 with byte 7 the other way round, 0 against 0xFF, and
  // still gives 1, so byte 6 decides before byte 7.
  const Case cases[] = {
      {{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {2, 0, 0, 0, 0, 0, 0, 0}, 0},  // byte 0 decides first
      {{2, 0, 0, 0, 0, 0, 0, 0}, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {{0x80, 0, 0, 0, 0, 0, 0, 0}, {0x7F, 0, 0, 0, 0, 0, 0, 0}, 1},  // unsigned: 0x80 after 0x7F
      {{0x7F, 0, 0, 0, 0, 0, 0, 0}, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{9, 9, 9, 9, 9, 9, 9, 0x01}, {9, 9, 9, 9, 9, 9, 9, 0x02}, 0},  // only byte 7 differs
      {{9, 9, 9, 9, 9, 9, 9, 0xFF}, {9, 9, 9, 9, 9, 9, 9, 0x02}, 1},
      {{0, 0, 0, 0, 0, 0, 0x90, 0}, {0, 0, 0, 0, 0, 0, 0x10, 0xFF}, 1},  // move key byte 6 before 7
      {{5, 6, 7, 8, 9, 10, 11, 12}, {5, 6, 7, 8, 9, 10, 11, 12}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Book::CompareKeys(c.a.data(), c.b.data()), c.expected)
        << "a=" << KeyNumber(c.a) << " b=" << KeyNumber(c.b);
    // The numeric sort key must agree with the byte comparison.
    const int numeric = KeyNumber(c.a) < KeyNumber(c.b) ? 0 : (KeyNumber(c.a) > KeyNumber(c.b) ? 1 : 2);
    EXPECT_EQ(numeric, c.expected);
  }
}

// With no entries, every lookup misses and every key belongs at index 0.
TEST(BookSearch, EmptyBook) {
  Book book(10);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(0)), -1);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(123)), -1);
  EXPECT_EQ(book.FindInsertPosition(KeyFromNumber(123)), 0);
}

TEST(BookSearch, FindsPresentKeysAndPlacesMissingOnes) {
  Book book(10);
  // Inserted out of order, the keys are stored as 10, 20, 30, 40, 50 at indexes 0 to 4.
  for (std::uint64_t k : {30, 10, 50, 20, 40}) ASSERT_GE(book.Insert(KeyFromNumber(k), 0), 0);
  struct Case {
    std::uint64_t key;
    std::int32_t found;
    std::int32_t insertAt;
  };
  // A missing key's insert position is the index of the first larger key: 35 goes to 3, in front
  // of 40, and 60 or the largest key go to 5, the entry count.
  const Case cases[] = {{5, -1, 0}, {10, 0, 0}, {20, 1, 1}, {35, -1, 3}, {50, 4, 4}, {60, -1, 5}, {~0ULL, -1, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(book.FindEntry(KeyFromNumber(c.key)), c.found) << c.key;
    EXPECT_EQ(book.FindInsertPosition(KeyFromNumber(c.key)), c.insertAt) << c.key;
  }
}

TEST(BookSearch, StaleCopyAfterTheLastEntryIsNeverFound) {
  Book book(10);
  for (std::uint64_t k : {10, 20, 30}) book.Insert(KeyFromNumber(k), 0);
  book.DeleteEntry(2);
  ASSERT_EQ(book.entryCount(), 2);
  // Deleting the last entry only lowers the count, so searches must stop at entryCount and not at
  // the first mismatch.
  ASSERT_EQ(KeyNumber(book[2]), 30u) << "the freed slot keeps its old record";
  EXPECT_EQ(book.FindEntry(KeyFromNumber(30)), -1);
  EXPECT_EQ(book.FindInsertPosition(KeyFromNumber(30)), 2);

  // The same after a delete in the middle: the top record is left behind one slot up.
  book.Insert(KeyFromNumber(30), 0);
  // Deleting index 0 shifts 20 and 30 down, and 30 also stays behind in slot 2, beyond the count.
  book.DeleteEntry(0);
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{20, 30}));
  EXPECT_EQ(book.FindEntry(KeyFromNumber(30)), 1);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(10)), -1);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(40)), -1);
}

// Large books are searched through a bucket index; every answer must equal a plain binary search,
// for evenly spread keys, a crowded bucket, keys on bucket edges, and after single edits.
TEST(BookSearch, LargeBookAgreesWithPlainSearch) {
  // A fixed seed makes every failure repeat with the same keys.
  std::mt19937_64 rng(7);
  std::vector<BookEntry> records;
  for (int i = 0; i < 100'000; ++i) records.push_back(Record(rng()));
  for (std::uint64_t i = 0; i < 3'000; ++i)
    records.push_back(Record(0x1234'0000'0000'0000ULL + i * 3));  // one crowded bucket
  for (std::uint64_t prefix : {0ULL, 1ULL, 0x8000ULL, 0xFFFFULL}) {
    // For each of these top-16-bit prefixes, the smallest and the largest key with that prefix:
    // for 0x8000 these are 0x8000000000000000 and 0x8000FFFFFFFFFFFF.
    records.push_back(Record(prefix << 48));
    records.push_back(Record((prefix << 48) | 0xFFFF'FFFF'FFFFULL));
  }
  // The capacity leaves room for the inserts below; LoadRecords keeps the load order, so the whole
  // range is sorted first.
  Book book(200'000);
  LoadRecords(book, records);
  book.SortBook(0, book.entryCount() - 1);

  // From here on every insert and delete on the book is repeated on this vector at the same index.
  std::vector<std::uint64_t> keys = Keys(book);  // kept in step with the book below
  const auto check = [&](std::uint64_t key) {
    // The lower_bound index is both the expected insert position and, when the key there matches,
    // the expected found index.
    const auto at = std::lower_bound(keys.begin(), keys.end(), key) - keys.begin();
    const bool present = at < static_cast<std::ptrdiff_t>(keys.size()) && keys[static_cast<std::size_t>(at)] == key;
    ASSERT_EQ(book.FindInsertPosition(KeyFromNumber(key)), at) << std::hex << key;
    ASSERT_EQ(book.FindEntry(KeyFromNumber(key)), present ? at : -1) << std::hex << key;
  };
  // Every stored key must be found at exactly its own index, not just somewhere inside its bucket.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(book.FindEntry(KeyFromNumber(keys[i])), static_cast<std::int32_t>(i));
  }
  // The probes are both ends of the key range, a gap inside the crowded bucket, the keys just
  // before and just after that bucket's prefix, and the last key below the 0x8000 prefix.
  for (std::uint64_t probe : {0ULL, 1ULL, ~0ULL, 0x1234'0000'0000'0001ULL, 0x1233'FFFF'FFFF'FFFFULL,
                              0x1235'0000'0000'0000ULL, 0x8000'0000'0000'0000ULL - 1}) {
    check(probe);
  }
  for (int i = 0; i < 200; ++i) check(rng());

  // Single insertions and deletions keep the index in step.
  for (int i = 0; i < 300; ++i) {
    // One key in three aims at the crowded prefix, with an offset below 9000, so it lands inside
    // or just above the stored stride-3 keys.
    const std::uint64_t key = i % 3 == 0 ? 0x1234'0000'0000'0000ULL + 3 * rng() % 9'000 : rng();
    // Only absent keys are inserted, so the shadow vector never holds duplicates and the index
    // checks stay exact.
    if (book.FindEntry(KeyFromNumber(key)) < 0) {
      ASSERT_GE(book.Insert(KeyFromNumber(key), 0), 0);
      keys.insert(std::lower_bound(keys.begin(), keys.end(), key), key);
    }
    // Any live entry may be deleted, the one just inserted included; erasing the same index from
    // the sorted shadow works because both arrays are in the same order.
    const auto victim = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(book.entryCount()));
    book.DeleteEntry(victim);
    keys.erase(keys.begin() + victim);
    check(key);
    check(rng());
  }
  ASSERT_EQ(Keys(book), keys);
  EXPECT_TRUE(book.IsSorted());
}

// The position of a key: its first six bytes.
Hash8 PositionOf(std::uint64_t key) {
  const EntryKey k = KeyFromNumber(key);
  Hash8 position{};
  std::copy(k.begin(), k.begin() + 6, position.begin());
  return position;
}

// A position's entries are found as one range and then searched inside it. Every answer must be
// the plain lookup's, in a small book and in one large enough for the bucket index: positions
// with no entry, with one, with more than a range steps over, duplicate keys, the first and the
// last position key, and entries staged in an open batch.
TEST(BookSearch, PositionRangesAgreeWithPlainLookups) {
  // A bulk of 0 gives a book of 212 records; the larger bulk gives 60,212.
  for (const int bulk : {0, 60'000}) {
    SCOPED_TRACE(bulk);
    std::mt19937_64 rng(3);
    std::vector<BookEntry> records;
    for (int i = 0; i < bulk; ++i) records.push_back(Record(rng()));
    const std::uint64_t crowded = 0x1234'5678'9ABCULL;
    // Two hundred entries share one position and differ only in random moves, more than one range
    // step covers.
    for (int i = 0; i < 200; ++i) records.push_back(Record((crowded << 16) | (rng() & 0xFFFF)));
    for (std::uint64_t position : {0ULL, 0x8000'0000'0000ULL, 0xFFFF'FFFF'FFFFULL}) {
      // The smallest, middle and largest positions, each with move 5 twice, so the range search
      // also meets duplicate keys.
      for (std::uint64_t move : {0ULL, 5ULL, 5ULL, 0xFFFFULL}) records.push_back(Record((position << 16) | move));
    }
    Book book(100'000);
    LoadRecords(book, records);
    book.SortBook(0, book.entryCount() - 1);
    const std::vector<std::uint64_t> keys = Keys(book);

    const auto check = [&](std::uint64_t key) {
      const Book::PositionEntries range = book.FindPositionEntries(PositionOf(key));
      // The expected range is half-open: from the first key with the move zeroed up to, not
      // including, the first key past move 0xFFFF. For the key (0 << 16) | 5 this spans every
      // stored key below 0x10000.
      const std::uint64_t first = key & ~0xFFFFULL;
      ASSERT_EQ(range.first, std::lower_bound(keys.begin(), keys.end(), first) - keys.begin()) << std::hex << key;
      ASSERT_EQ(range.end, std::upper_bound(keys.begin(), keys.end(), first | 0xFFFF) - keys.begin())
          << std::hex << key;
      // Searching inside the range must give the plain lookup's answer, -1 included for a miss.
      ASSERT_EQ(book.FindEntryInRange(range, KeyFromNumber(key)), book.FindEntry(KeyFromNumber(key)))
          << std::hex << key;
    };
    // The stride is 1 + size/3000: 1 in the small book, so every key is checked, and 21 in the
    // large one.
    for (std::size_t i = 0; i < keys.size(); i += 1 + keys.size() / 3000) check(keys[i]);
    for (int i = 0; i < 300; ++i) check((crowded << 16) | (rng() & 0xFFFF));
    for (std::uint64_t position : {0ULL, 1ULL, 0x8000'0000'0000ULL, 0xFFFF'FFFF'FFFEULL, 0xFFFF'FFFF'FFFFULL}) {
      // Moves 4 and 6 sit next to the stored 5, and positions 1 and 0xFFFFFFFFFFFE sit next to
      // stored ones with no entries of their own.
      for (std::uint64_t move : {0ULL, 4ULL, 5ULL, 6ULL, 0xFFFFULL}) check((position << 16) | move);
    }
    for (int i = 0; i < 300; ++i) check(rng());
    // Position 0 holds move 5 twice; lower_bound gives the index of the first of the two.
    EXPECT_EQ(book.FindEntryInRange(book.FindPositionEntries(PositionOf(5)), KeyFromNumber(5)),
              std::lower_bound(keys.begin(), keys.end(), 5ULL) - keys.begin())
        << "of two equal keys the first is found";

    // Staged entries lie outside every range but are still found.
    book.BeginBatch();
    for (const std::uint64_t key :
         std::vector<std::uint64_t>{(crowded << 16) | 0x7777, 0x4242'4242'4242'0001ULL, keys.back() + 1}) {
      if (book.FindEntry(KeyFromNumber(key)) >= 0) continue;
      const std::int32_t at = book.Insert(KeyFromNumber(key), 0);
      ASSERT_GE(at, 0);
      // The staged entry stays at the index Insert returned, outside the sorted range, and the
      // range lookup must still return that index.
      EXPECT_EQ(book.FindEntryInRange(book.FindPositionEntries(PositionOf(key)), KeyFromNumber(key)), at);
    }
    // Everything inserted since BeginBatch counts as staged.
    EXPECT_EQ(book.stagedCount(), book.entryCount() - static_cast<std::int32_t>(keys.size()));
    // Sorted entries still answer correctly while the batch is open.
    check(keys.front());
    book.EndBatch();
    EXPECT_EQ(book.stagedCount(), 0);
  }
}

// Ranges and indexes held across other work are looked up again when the layout changed: every
// change of the entries' places must count, lookups and field edits must not.
TEST(BookSearch, LayoutVersionCountsEveryMoveOfEntries) {
  // The cases run in order on one book, each starting from the state the last left: merge ends the
  // batch opened by staged insert, and load leaves two entries.
  Book book(100);
  for (std::uint64_t k : {10, 20, 30, 40}) book.Insert(KeyFromNumber(k), 0);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool moves;
  };
  const Case cases[] = {
      {"find",
       [&] {
         book.FindEntry(KeyFromNumber(20));
         book.FindPositionEntries(PositionOf(20));
       },
       false},
      {"field edit", [&] { book[1].weight = 9; }, false},
      {"insert", [&] { book.Insert(KeyFromNumber(25), 0); }, true},
      {"delete", [&] { book.DeleteEntry(0); }, true},
      {"staged insert",
       [&] {
         book.BeginBatch();
         book.Insert(KeyFromNumber(5), 0);
       },
       true},
      {"merge", [&] { book.EndBatch(); }, true},
      {"sort", [&] { book.SortBook(0, book.entryCount() - 1); }, true},
      {"compact", [&] { book.Compact([](std::int32_t i) { return i != 1; }); }, true},
      {"load", [&] { book.PrepareLoad(2); }, true},
      {"reset", [&] { book.Reset(100); }, true},
  };
  // Only a change across the single case is checked, so each case stands for one kind of
  // operation.
  for (const Case& c : cases) {
    const std::uint64_t before = book.layoutVersion();
    c.change();
    EXPECT_EQ(book.layoutVersion() != before, c.moves) << c.name;
  }
}

// FollowIndex hands the book a pointer to an index it keeps up to date as entries shift.
TEST(BookInsert, KeepsOrderSetsDefaultsAndFollowsCurrentEntry) {
  Book book(10);
  std::int32_t current = -1;
  book.FollowIndex(&current);
  for (std::uint64_t k : {40, 20}) book.Insert(KeyFromNumber(k), 0);
  current = book.FindEntry(KeyFromNumber(40));
  // 40 and 20 are stored as 20, 40, so 40 is at index 1.
  ASSERT_EQ(current, 1);

  // 30 lands at index 1 and pushes 40 to index 2.
  const std::int32_t at = book.Insert(KeyFromNumber(30), kFlagPriority);
  EXPECT_EQ(at, 1);
  // A new entry starts with weight 1, kNoValue and the flags passed in.
  EXPECT_EQ(book[at].weight, 1);
  EXPECT_EQ(book[at].value, kNoValue);
  EXPECT_EQ(book[at].flags, kFlagPriority);
  EXPECT_EQ(current, 2) << "the current entry moved up with the shift";
  EXPECT_EQ(KeyNumber(book[current]), 40u);

  book.Insert(KeyFromNumber(50), 0);  // above the current entry: no change
  EXPECT_EQ(current, 2);
  // 10 goes to index 0 and every later entry moves up one, so the entry for 40 is now at 3.
  book.Insert(KeyFromNumber(10), 0);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{10, 20, 30, 40, 50}));

  // An index of -1 means no current entry and stays -1 through inserts.
  current = -1;
  book.Insert(KeyFromNumber(5), 0);
  EXPECT_EQ(current, -1);
}

TEST(BookInsert, FullBookRefusesAndStaysUsable) {
  Book book(3);
  for (std::uint64_t k : {3, 1, 2}) ASSERT_GE(book.Insert(KeyFromNumber(k), 0), 0);
  EXPECT_TRUE(book.full());
  // A full book refuses with -1 wherever the key would sort, and in a batch too, and leaves its
  // contents as they were.
  EXPECT_EQ(book.Insert(KeyFromNumber(4), 0), -1);
  EXPECT_EQ(book.Insert(KeyFromNumber(0), 0), -1);
  book.BeginBatch();
  EXPECT_EQ(book.Insert(KeyFromNumber(5), 0), -1);
  book.EndBatch();
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(book.FindEntry(KeyFromNumber(4)), -1);

  // Deleting frees one slot; 4 then sorts after 2 and 3, at index 2.
  book.DeleteEntry(0);
  EXPECT_EQ(book.Insert(KeyFromNumber(4), 0), 2);
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST(BookLoad, PrepareLoadRefusesMoreThanTheCapacity) {
  Book book(4);
  // More than the capacity and a negative count are both refused; exactly the capacity is accepted
  // and fills the book.
  EXPECT_FALSE(book.PrepareLoad(5));
  EXPECT_FALSE(book.PrepareLoad(-1));
  EXPECT_TRUE(book.PrepareLoad(4));
  EXPECT_EQ(book.entryCount(), 4);
  EXPECT_TRUE(book.full());
}

class BookBatch : public ::testing::Test {
 protected:
  // Random unique keys: the first `sorted` go into the book beforehand, the rest in the batch.
  void SetUp() override {
    std::mt19937_64 rng(12345);
    std::set<std::uint64_t> unique;
    while (unique.size() < kBefore + kStaged) unique.insert(rng() % 1'000'000'000ULL);
    keys_.assign(unique.begin(), unique.end());
    // Shuffling makes insertion order differ from key order, so inserts land all over the array.
    std::shuffle(keys_.begin(), keys_.end(), rng);
    for (std::size_t i = 0; i < kBefore; ++i) ASSERT_GE(book_.Insert(KeyFromNumber(keys_[i]), 0), 0);
  }

  // Weights run from 2 to 251, never Insert's default of 1, so an edit lost in the merge shows up.
  static std::uint8_t WeightFor(std::size_t i) { return static_cast<std::uint8_t>(2 + i % 250); }

  static constexpr std::size_t kBefore = 1500;
  static constexpr std::size_t kStaged = 4000;
  // Room for all 5,500 keys with some to spare.
  Book book_{10'000};
  std::vector<std::uint64_t> keys_;
};

TEST_F(BookBatch, StagedEntriesAreFoundAndTheirIndexesStayValid) {
  book_.BeginBatch();
  std::vector<std::int32_t> indexes;
  for (std::size_t i = kBefore; i < keys_.size(); ++i) {
    const std::int32_t at = book_.Insert(KeyFromNumber(keys_[i]), 0);
    ASSERT_GE(at, 0);
    // A staged entry is found at the index its Insert returned.
    ASSERT_EQ(book_.FindEntry(KeyFromNumber(keys_[i])), at);
    indexes.push_back(at);
  }
  EXPECT_TRUE(book_.inBatch());
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(1'000'000'001ULL)), -1);
  // Every index handed out still names its entry after all the other insertions.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    // Indexes kept from the batch are used as they are, with no new lookup; staged entries must
    // not move while others are inserted.
    const std::int32_t at = i < kBefore ? book_.FindEntry(KeyFromNumber(keys_[i])) : indexes[i - kBefore];
    ASSERT_GE(at, 0);
    ASSERT_EQ(KeyNumber(book_[at]), keys_[i]);
    book_[at].weight = WeightFor(i);
  }
  book_.EndBatch();

  EXPECT_FALSE(book_.inBatch());
  EXPECT_TRUE(book_.IsSorted());
  ASSERT_EQ(book_.entryCount(), static_cast<std::int32_t>(keys_.size()));
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const std::int32_t at = book_.FindEntry(KeyFromNumber(keys_[i]));
    ASSERT_GE(at, 0);
    EXPECT_EQ(book_[at].weight, WeightFor(i));
  }

  // The same insertions one at a time give the same array.
  Book reference(10'000);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    reference[reference.Insert(KeyFromNumber(keys_[i]), 0)].weight = WeightFor(i);
  ASSERT_EQ(reference.entryCount(), book_.entryCount());
  for (std::int32_t i = 0; i < book_.entryCount(); ++i) ASSERT_TRUE(SameRecord(book_[i], reference[i])) << i;
}

TEST_F(BookBatch, CurrentEntryIsCarriedAcrossTheMerge) {
  struct Case {
    const char* name;
    bool staged;  // current entry is one inserted in the batch, else one from before
  };
  for (const Case c : {Case{"staged", true}, Case{"sorted", false}}) {
    Book book(10'000);
    std::int32_t current = -1;
    book.FollowIndex(&current);
    for (std::size_t i = 0; i < kBefore; ++i) book.Insert(KeyFromNumber(keys_[i]), 0);
    book.BeginBatch();
    std::int32_t lastStaged = -1;
    for (std::size_t i = kBefore; i < keys_.size(); ++i) lastStaged = book.Insert(KeyFromNumber(keys_[i]), 0);
    // The staged case follows the last key inserted in the batch; the sorted case follows a key
    // present before the batch.
    const std::uint64_t key = c.staged ? keys_.back() : keys_[kBefore / 2];
    current = c.staged ? lastStaged : book.FindEntry(KeyFromNumber(key));
    ASSERT_GE(current, 0);
    // The merge moves both kinds of entry, so it must rewrite current to the entry's new index.
    book.EndBatch();
    ASSERT_GE(current, 0) << c.name;
    EXPECT_EQ(KeyNumber(book[current]), key) << c.name;
  }
}

TEST_F(BookBatch, NestedBatchesMergeOnlyAtTheOutermostEnd) {
  book_.BeginBatch();
  book_.BeginBatch();
  const std::int32_t at = book_.Insert(KeyFromNumber(0), 0);  // smaller than every key: sorts to 0
  // A staged entry goes after the kBefore sorted ones, whatever its key.
  EXPECT_EQ(at, static_cast<std::int32_t>(kBefore));
  book_.EndBatch();
  EXPECT_TRUE(book_.inBatch());
  // The inner EndBatch leaves the depth at one, so the entry is still where it was staged.
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(0)), at) << "no merge yet";
  book_.EndBatch();
  EXPECT_FALSE(book_.inBatch());
  // Only the outermost end merges, and key 0 then sorts to the front.
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(0)), 0);
  EXPECT_TRUE(book_.IsSorted());
  book_.EndBatch();  // an unmatched end is ignored
  EXPECT_FALSE(book_.inBatch());
}

TEST_F(BookBatch, DeleteInsideABatchKeepsStagedEntriesReachable) {
  book_.BeginBatch();
  for (std::size_t i = kBefore; i < kBefore + 10; ++i) book_.Insert(KeyFromNumber(keys_[i]), 0);
  const std::int32_t victim = book_.FindEntry(KeyFromNumber(keys_[0]));
  // One delete removes an entry from before the batch and the next removes a staged one, both
  // while the batch is open.
  book_.DeleteEntry(victim);
  const std::int32_t stagedVictim = book_.FindEntry(KeyFromNumber(keys_[kBefore + 3]));
  book_.DeleteEntry(stagedVictim);
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(keys_[0])), -1);
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(keys_[kBefore + 3])), -1);
  for (std::size_t i = kBefore; i < kBefore + 10; ++i) {
    if (i == kBefore + 3) continue;
    const std::int32_t at = book_.FindEntry(KeyFromNumber(keys_[i]));
    ASSERT_GE(at, 0);
    EXPECT_EQ(KeyNumber(book_[at]), keys_[i]);
  }
  book_.EndBatch();
  EXPECT_TRUE(book_.IsSorted());
  // Ten staged minus the two deleted keeps the count at kBefore + 8 after the merge.
  EXPECT_EQ(book_.entryCount(), static_cast<std::int32_t>(kBefore + 10 - 2));
  EXPECT_EQ(book_.FindEntry(KeyFromNumber(keys_[0])), -1);
  EXPECT_GE(book_.FindEntry(KeyFromNumber(keys_[kBefore + 9])), 0);
}

// One merge pass gives the array that inserting the same keys one by one gives, and the current
// entry goes along; with staged entries or too little room nothing changes.
TEST_F(BookBatch, InsertSortedNewAgreesWithSingleInsertions) {
  // These capacities are exactly kBefore + kStaged, so the merge fills the book with nothing to
  // spare.
  Book book(kBefore + kStaged);
  Book reference(kBefore + kStaged);
  for (std::size_t i = 0; i < kBefore; ++i) {
    book.Insert(KeyFromNumber(keys_[i]), 0);
    reference.Insert(KeyFromNumber(keys_[i]), 0);
  }
  const std::uint64_t currentKey = keys_[kBefore / 3];
  std::int32_t current = -1;
  book.FollowIndex(&current);
  current = book.FindEntry(KeyFromNumber(currentKey));
  std::vector<std::uint64_t> fresh(keys_.begin() + kBefore, keys_.end());
  // The reference gets flags 5 and weight 0 on each fresh key, in shuffled order;
  // InsertSortedNew(fresh, 5, 0) must give the same bytes.
  for (const std::uint64_t k : fresh) reference[reference.Insert(KeyFromNumber(k), 5)].weight = 0;
  std::sort(fresh.begin(), fresh.end());

  Book staged(kBefore + kStaged + 1);
  staged.BeginBatch();
  staged.Insert(KeyFromNumber(1), 0);
  // With a batch open and one entry staged the merge is refused and the book keeps its single
  // entry.
  EXPECT_FALSE(staged.InsertSortedNew(fresh, 5, 0));
  EXPECT_EQ(staged.entryCount(), 1);
  Book small(kStaged - 1);
  // 4,000 fresh keys do not fit a capacity of 3,999, so nothing at all is inserted.
  EXPECT_FALSE(small.InsertSortedNew(fresh, 5, 0));
  EXPECT_EQ(small.entryCount(), 0);

  ASSERT_TRUE(book.InsertSortedNew(fresh, 5, 0));
  EXPECT_TRUE(book.IsSorted());
  ASSERT_EQ(book.entryCount(), reference.entryCount());
  for (std::int32_t i = 0; i < book.entryCount(); ++i) ASSERT_TRUE(SameRecord(book[i], reference[i])) << i;
  ASSERT_GE(current, 0);
  EXPECT_EQ(KeyNumber(book[current]), currentKey);
  // Lookups right after the merge must see the merged entries at the reference's indexes.
  EXPECT_EQ(book.FindEntry(KeyFromNumber(fresh.front())), reference.FindEntry(KeyFromNumber(fresh.front())))
      << "lookups see the merged entries";
}

// A named generator of n records, shared by both sort tests.
struct SortInput {
  const char* name;
  std::vector<BookEntry> (*make)(std::size_t n);
};

// Keys 3, 10, 17 and so on are distinct, and the other fields carry i, so each record is
// distinguishable by its bytes.
std::vector<BookEntry> Ascending(std::size_t n) {
  std::vector<BookEntry> v;
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(Record(i * 7 + 3, static_cast<std::int16_t>(i), 0, static_cast<std::uint8_t>(i)));
  return v;
}

const SortInput kSortInputs[] = {
    {"shuffled",
     [](std::size_t n) {
       auto v = Ascending(n);
       std::shuffle(v.begin(), v.end(), std::mt19937(7));
       return v;
     }},
    {"reversed",
     [](std::size_t n) {
       auto v = Ascending(n);
       std::reverse(v.begin(), v.end());
       return v;
     }},
    {"one record misplaced",
     [](std::size_t n) {
       auto v = Ascending(n);
       const auto quarter = static_cast<std::ptrdiff_t>(n / 4);
       // The record at n/4 moves to index n - n/4 - 1 and the ones between shift down one: for
       // 1000 records, the record at 250 ends at 749.
       std::rotate(v.begin() + quarter, v.begin() + quarter + 1, v.end() - quarter);  // one record moved far up
       return v;
     }},
    {"many duplicates",
     [](std::size_t n) {
       std::mt19937 rng(3);
       std::vector<BookEntry> v;
       // Only five distinct keys, each with many records that differ in their other fields.
       for (std::size_t i = 0; i < n; ++i) v.push_back(Record(rng() % 5, static_cast<std::int16_t>(i), 0, 1));
       return v;
     }},
    {"all equal keys", [](std::size_t n) { return std::vector<BookEntry>(n, Record(42)); }},
    {"sawtooth",
     [](std::size_t n) {
       std::vector<BookEntry> v;
       // Repeated ascending runs of keys 0 to 999: for 150,000 records, 150 runs.
       for (std::size_t i = 0; i < n; ++i) v.push_back(Record(i % 1000, static_cast<std::int16_t>(i)));
       return v;
     }},
};

TEST(BookSort, SortsEveryInputShapeKeepingAllRecords) {
  for (const SortInput& input : kSortInputs) {
    for (std::size_t n : {2u, 17u, 1000u, 150'000u}) {
      const std::vector<BookEntry> records = input.make(n);
      Book book(static_cast<std::int32_t>(n));
      LoadRecords(book, records);
      std::int64_t calls = 0;
      bool inRange = true;
      // Each range the sort reports must be non-empty and lie within 0..n-1, and at least one must
      // be reported.
      book.SortBook(0, static_cast<std::int32_t>(n) - 1, [&](std::int64_t low, std::int64_t high) {
        ++calls;
        inRange = inRange && low >= 0 && low <= high && high < static_cast<std::int64_t>(n);
      });
      EXPECT_TRUE(book.IsSorted()) << input.name << " n=" << n;
      // IsSorted only checks key order; this comparison checks that no record was lost, duplicated
      // or changed.
      const auto expected = Canonical(records.data(), n);
      const auto actual = Canonical(book.data(), n);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin(), SameRecord)) << input.name << " n=" << n;
      EXPECT_GE(calls, 1) << input.name;
      EXPECT_TRUE(inRange) << input.name;
    }
  }
}

// The gathering sort of an import, on the same shapes and on keys spread over all 64 bits (its
// groups are the keys' top bits).
TEST(BookSort, SortEntriesByKeyKeepsEveryRecord) {
  std::vector<SortInput> inputs(std::begin(kSortInputs), std::end(kSortInputs));
  inputs.push_back({"spread keys", [](std::size_t n) {
                      std::mt19937_64 rng(9);
                      std::vector<BookEntry> v;
                      // Two keys in three are shifted down 20 bits, crowding the low top-bit
                      // groups; the rest spread over all 64 bits.
                      for (std::size_t i = 0; i < n; ++i) v.push_back(Record(rng() >> (i % 3 == 0 ? 0 : 20), 1));
                      return v;
                    }});
  for (const SortInput& input : inputs) {
    // The sizes include a single record.
    for (std::size_t n : {1u, 2u, 17u, 5000u, 150'000u}) {
      std::vector<BookEntry> records = input.make(n);
      const auto expected = Canonical(records.data(), n);
      SortEntriesByKey(records.data(), n);
      EXPECT_TRUE(std::is_sorted(records.begin(), records.end(),
                                 [](const BookEntry& a, const BookEntry& b) { return KeyNumber(a) < KeyNumber(b); }))
          << input.name << " n=" << n;
      const auto actual = Canonical(records.data(), n);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin(), SameRecord)) << input.name << " n=" << n;
    }
  }
}

// Reversed input with an inclusive range of 20..79: records outside it must stay put, and the book
// as a whole stays unsorted.
TEST(BookSort, SortsOnlyTheGivenRange) {
  std::vector<BookEntry> records = Ascending(100);
  std::reverse(records.begin(), records.end());
  Book book(100);
  LoadRecords(book, records);
  book.SortBook(20, 79);
  for (std::int32_t i = 0; i < 20; ++i) EXPECT_TRUE(SameRecord(book[i], records[static_cast<std::size_t>(i)]));
  for (std::int32_t i = 80; i < 100; ++i) EXPECT_TRUE(SameRecord(book[i], records[static_cast<std::size_t>(i)]));
  // Starting at 21 checks every neighbouring pair from 20 to 79.
  for (std::int32_t i = 21; i < 80; ++i) EXPECT_LE(KeyNumber(book[i - 1]), KeyNumber(book[i]));
  EXPECT_FALSE(book.IsSorted());
}

TEST(BookSort, IsSortedAcceptsEqualNeighboursOnly) {
  struct Case {
    std::vector<std::uint64_t> keys;
    bool sorted;
  };
  // Empty and single-entry books count as sorted, and so do equal neighbours.
  const Case cases[] = {{{}, true}, {{5}, true}, {{1, 2, 2, 3}, true}, {{1, 3, 2}, false}, {{2, 1}, false}};
  for (const Case& c : cases) {
    Book book(10);
    std::vector<BookEntry> records;
    for (auto k : c.keys) records.push_back(Record(k));
    LoadRecords(book, records);
    EXPECT_EQ(book.IsSorted(), c.sorted) << c.keys.size();
  }
}

TEST(BookCompact, KeepsChosenEntriesInOrderAndFollowsCurrentEntry) {
  Book book(20);
  std::int32_t current = -1;
  book.FollowIndex(&current);
  for (std::uint64_t k = 1; k <= 10; ++k) book.Insert(KeyFromNumber(k * 10), 0);
  // Keys 10 to 100 sit at indexes 0 to 9, so index 5 holds 60.
  current = 5;  // key 60
  // Compact keeps the entries the predicate accepts, in order, and returns how many it removed.
  const std::int32_t removed = book.Compact([&](std::int32_t i) { return KeyNumber(book[i]) % 20 == 0; });
  EXPECT_EQ(removed, 5);
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{20, 40, 60, 80, 100}));
  // 20 and 40 remain in front of 60, so it moves from index 5 to 2.
  EXPECT_EQ(current, 2);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(100)), 4);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(90)), -1);

  current = 0;  // key 20, removed next
  EXPECT_EQ(book.Compact([&](std::int32_t i) { return KeyNumber(book[i]) != 20; }), 1);
  // When the followed entry is removed, current becomes -1.
  EXPECT_EQ(current, -1);
  EXPECT_EQ(book.Compact([](std::int32_t) { return false; }), 4);
  EXPECT_EQ(book.entryCount(), 0);
  EXPECT_EQ(book.FindEntry(KeyFromNumber(100)), -1);
}

TEST(BookCompact, MergesStagedEntriesFirst) {
  Book book(20);
  for (std::uint64_t k : {50, 10}) book.Insert(KeyFromNumber(k), 0);
  book.BeginBatch();
  for (std::uint64_t k : {40, 20, 30}) book.Insert(KeyFromNumber(k), 0);
  std::vector<std::uint64_t> seen;
  // The predicate sees keys 10 to 50 in sorted order, so the staged 20, 30 and 40 were merged
  // before the pass.
  book.Compact([&](std::int32_t i) {
    seen.push_back(KeyNumber(book[i]));
    return KeyNumber(book[i]) != 30;
  });
  book.EndBatch();
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(Keys(book), (std::vector<std::uint64_t>{10, 20, 40, 50}));
  EXPECT_EQ(book.FindEntry(KeyFromNumber(40)), 2);
}

TEST(BookReset, EmptiesTheBookWithZeroedSlots) {
  Book book(5);
  for (std::uint64_t k : {1, 2, 3}) book.Insert(KeyFromNumber(k), 0);
  std::int32_t current = 1;
  book.FollowIndex(&current);
  book.Reset(8);
  EXPECT_EQ(book.capacity(), 8);
  EXPECT_EQ(book.entryCount(), 0);
  EXPECT_EQ(current, -1);
  // Slots 0 through 8, one more than the capacity, must all equal a value-initialized record.
  for (std::int32_t i = 0; i <= 8; ++i) EXPECT_TRUE(SameRecord(book[i], BookEntry{})) << i;
  EXPECT_EQ(book.FindEntry(KeyFromNumber(2)), -1);
}

}  // namespace
}  // namespace vbm
