/*
 * Tests for loading and saving book files, run against real files in a fresh folder per test. Each
 * file is built as the raw byte image of BookEntry records laid end to end, so the expected record
 * count and contents follow from the bytes written. Loading reads whole records, keeps a file
 * already in order as it is, sorts one that is not, and drops records with an equal key, keeping
 * the first in file order; the fixture's callbacks record the captions and progress labels it
 * shows. Saving is checked for its size and order, its failure paths and its handling of
 * permissions and symlinks.
 */
#include "book/book_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/book_builders.h"
#include "support/temp_folder.h"

namespace vbm {
namespace {

namespace fs = std::filesystem;

using test::Record;

// Compares the whole byte image, so records match only when every field agrees, the weight as well
// as the key.
bool SameRecord(const BookEntry& a, const BookEntry& b) { return std::memcmp(&a, &b, sizeof(BookEntry)) == 0; }

// A book file is these bytes exactly: records.size() * sizeof(BookEntry), with no header.
std::vector<char> Bytes(const std::vector<BookEntry>& records) {
  const auto* p = reinterpret_cast<const char*>(records.data());
  return std::vector<char>(p, p + records.size() * sizeof(BookEntry));
}

void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector.
std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BookEntry> Entries(const Book& book) {
  return std::vector<BookEntry>(book.data(), book.data() + book.entryCount());
}

// The size check comes first because std::equal with three iterators reads as many elements of b
// as a has.
bool SameRecords(const std::vector<BookEntry>& a, const std::vector<BookEntry>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameRecord);
}

// Ascending records with distinct contents so that a swapped or lost record shows.
std::vector<BookEntry> SortedRecords(std::size_t n) {
  std::vector<BookEntry> v;
  // The first argument grows by 977 per record, so the records ascend strictly; for the 100000
  // records of the sorting test it stays far below the next power of two above the base.
  for (std::size_t i = 0; i < n; ++i)
    v.push_back(Record(0x0100'0000'0000'0000ULL + i * 977, static_cast<std::int16_t>(i * 3 - 100),
                       static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i % 7)));
  return v;
}

// Each test gets its own folder, and the callbacks count event rounds and log every caption and
// label the load shows.
class BookFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeUniqueTempFolder("vbm-book-file-");
    callbacks_.setCaption = [this](const std::string& s) { captions_.push_back(s); };
    callbacks_.setLabel = [this](const std::string& s) { labels_.push_back(s); };
    callbacks_.processEvents = [this] { ++eventRounds_; };
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  bool Load(const fs::path& path) {
    // Cleared before each load so the assertions see only what this load reported.
    captions_.clear();
    labels_.clear();
    error_.clear();
    return LoadBookFile(path.string(), book_, callbacks_, error_);
  }
  bool Sorted() const {
    // rfind at position 0 is a prefix test; a "Sorting" caption appears only when the load had to
    // sort.
    return std::any_of(captions_.begin(), captions_.end(),
                       [](const std::string& c) { return c.rfind("Sorting", 0) == 0; });
  }
  // Files left in the folder besides the book itself (a failed save must not leave a temp file).
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  Book book_{1000};
  LoadCallbacks callbacks_;
  std::vector<std::string> captions_;
  std::vector<std::string> labels_;
  int eventRounds_ = 0;
  std::string error_;
};

TEST_F(BookFileTest, FileLengthGivesTheRecordCount) {
  const std::vector<BookEntry> records = SortedRecords(3);
  struct Case {
    std::size_t bytes;
    std::size_t entries;
  };
  std::int32_t followed = 0;
  // The book updates this index on load; every load must set it to -1, because old indices no
  // longer name the same records.
  book_.FollowIndex(&followed);
  // Records here are 12 bytes: 11 bytes make no record, and 25 make two plus a stray byte, which
  // is ignored rather than refused.
  for (const Case c : {Case{0, 0}, Case{11, 0}, Case{12, 1}, Case{25, 2}, Case{36, 3}}) {
    std::vector<char> bytes = Bytes(records);
    bytes.resize(c.bytes);
    WriteFile(dir_ / "b.cob", bytes);
    followed = 0;  // an index into the book before, which the load drops
    ASSERT_TRUE(Load(dir_ / "b.cob")) << error_;
    ASSERT_EQ(book_.entryCount(), static_cast<std::int32_t>(c.entries)) << c.bytes;
    EXPECT_TRUE(
        SameRecords(Entries(book_),
                    std::vector<BookEntry>(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(c.entries))));
    EXPECT_EQ(followed, -1);
    EXPECT_EQ(book_.capacity(), 1000);
    ASSERT_FALSE(captions_.empty());
    EXPECT_EQ(captions_.front(), "Load Data");
    EXPECT_EQ(labels_.back(), std::to_string(c.entries));
    EXPECT_FALSE(Sorted());
  }
}

TEST_F(BookFileTest, InOrderFileIsNotSortedAndEqualNeighboursCollapseToTheFirst) {
  std::vector<BookEntry> records = SortedRecords(6);
  records[3] = records[2];  // an equal pair: the first one stays
  // The changed weight shows which of the two equal-key records survived.
  records[3].weight = 77;
  WriteFile(dir_ / "b.cob", Bytes(records));
  LoadReport report;
  ASSERT_TRUE(LoadBookFile((dir_ / "b.cob").string(), book_, callbacks_, error_, report)) << error_;
  EXPECT_EQ(captions_, std::vector<std::string>{"Load Data"});
  // The expected book is the file without its second copy of the pair.
  records.erase(records.begin() + 3);
  EXPECT_TRUE(SameRecords(Entries(book_), records));
  EXPECT_EQ(report.duplicatesDropped, 1);
  EXPECT_GE(eventRounds_, 1);
}

TEST_F(BookFileTest, EqualKeysOutOfOrderKeepTheFirstRecordInFileOrder) {
  const std::vector<BookEntry> sorted = SortedRecords(300);
  std::vector<BookEntry> records(sorted.rbegin(), sorted.rend());
  // Every third key, 100 in all, gets a later copy with weight 200 after the reversed originals;
  // the load must keep the original, so a sort that does not keep file order would fail here.
  for (std::size_t i = 0; i < sorted.size(); i += 3) {
    BookEntry later = sorted[i];
    later.weight = 200;
    records.push_back(later);
  }
  WriteFile(dir_ / "b.cob", Bytes(records));
  LoadReport report;
  ASSERT_TRUE(LoadBookFile((dir_ / "b.cob").string(), book_, callbacks_, error_, report)) << error_;
  EXPECT_TRUE(SameRecords(Entries(book_), sorted));
  EXPECT_EQ(report.duplicatesDropped, 100);
}

TEST_F(BookFileTest, OnePairOutOfOrderSortsTheWholeBook) {
  const std::vector<BookEntry> sorted = SortedRecords(8);
  std::vector<BookEntry> records = sorted;
  // A single swapped neighbour pair is enough to make the load sort everything, as the "Sorting 8
  // entries" caption shows.
  std::swap(records[5], records[6]);
  WriteFile(dir_ / "b.cob", Bytes(records));
  ASSERT_TRUE(Load(dir_ / "b.cob")) << error_;
  EXPECT_EQ(captions_, (std::vector<std::string>{"Load Data", "Sorting 8 entries"}));
  EXPECT_TRUE(SameRecords(Entries(book_), sorted));
}

TEST_F(BookFileTest, SortingAReversedBookShowsItsCaptionAndTheWholeRange) {
  const std::size_t n = 100'000;
  std::vector<BookEntry> records = SortedRecords(n);
  std::reverse(records.begin(), records.end());
  // Its capacity is exactly n, so a file that fills the book is accepted.
  Book big(static_cast<std::int32_t>(n));
  WriteFile(dir_ / "b.cob", Bytes(records));
  ASSERT_TRUE(LoadBookFile((dir_ / "b.cob").string(), big, callbacks_, error_)) << error_;
  EXPECT_TRUE(big.IsSorted());
  EXPECT_EQ(big.entryCount(), static_cast<std::int32_t>(n));
  EXPECT_EQ(captions_.back(), "Sorting 100000 entries");
  // The progress labels count up to the last index, n - 1, starting at "0 / 99999".
  EXPECT_NE(std::find(labels_.begin(), labels_.end(), "0 / 99999"), labels_.end());
}

TEST_F(BookFileTest, SaveAfterDeletingShrinksTheFileAndReloadsTheSame) {
  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(10)));
  ASSERT_TRUE(Load(dir_ / "b.cob"));
  // After 9 and 0 are gone, index 4 is the record that was fifth, leaving 7 records, hence 12 * 7
  // bytes.
  book_.DeleteEntry(9);
  book_.DeleteEntry(0);
  book_.DeleteEntry(4);
  // An edited field must reach the file too, which the reload checks.
  book_[2].weight = 200;
  const std::vector<BookEntry> kept = Entries(book_);
  ASSERT_TRUE(SaveBookFile((dir_ / "b.cob").string(), book_, error_)) << error_;
  EXPECT_EQ(fs::file_size(dir_ / "b.cob"), 12u * 7u);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"b.cob"});

  Book again(1000);
  // Empty callbacks are accepted.
  ASSERT_TRUE(LoadBookFile((dir_ / "b.cob").string(), again, {}, error_)) << error_;
  EXPECT_TRUE(SameRecords(Entries(again), kept));
}

TEST_F(BookFileTest, BookLoadedOutOfOrderIsSavedSorted) {
  const std::vector<BookEntry> sorted = SortedRecords(50);
  std::vector<BookEntry> records = sorted;
  // A fixed seed keeps the shuffle the same on every run.
  std::shuffle(records.begin(), records.end(), std::mt19937(5));
  WriteFile(dir_ / "b.cob", Bytes(records));
  ASSERT_TRUE(Load(dir_ / "b.cob"));
  ASSERT_TRUE(SaveBookFile((dir_ / "b.cob").string(), book_, error_)) << error_;
  EXPECT_EQ(ReadFile(dir_ / "b.cob"), Bytes(sorted));
}

TEST_F(BookFileTest, SavingAnEmptyBookWritesAnEmptyFile) {
  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(4)));
  // The fixture's book was never loaded, so it is empty; saving truncates the 4-record file to
  // nothing.
  ASSERT_TRUE(SaveBookFile((dir_ / "b.cob").string(), book_, error_));
  EXPECT_EQ(fs::file_size(dir_ / "b.cob"), 0u);
  ASSERT_TRUE(SaveBookFile((dir_ / "new.cob").string(), book_, error_));
  EXPECT_EQ(fs::file_size(dir_ / "new.cob"), 0u);
}

TEST_F(BookFileTest, FailedSaveLeavesTheOldFileAndNoTempFile) {
  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(5)));
  ASSERT_TRUE(Load(dir_ / "b.cob"));
  // The book now differs from the file, so a save that overwrote it would show.
  book_.DeleteEntry(0);

  WriteFile(dir_ / "plain", {'x'});
  fs::create_directory(dir_ / "folder");
  // A name of 250 characters exists, but the temporary name beside it is too long to create.
  const fs::path longName = dir_ / std::string(250, 'n');
  const std::vector<char> longOld = Bytes(SortedRecords(2));
  WriteFile(longName, longOld);
  const auto before = FolderContents();

  // Targets: a missing parent folder, a parent that is a plain file, a directory, and the
  // over-long name.
  for (const fs::path& target : {dir_ / "missing" / "b.cob", dir_ / "plain" / "b.cob", dir_ / "folder", longName}) {
    error_.clear();
    EXPECT_FALSE(SaveBookFile(target.string(), book_, error_)) << target;
    EXPECT_NE(error_.find(target.string()), std::string::npos) << error_;
    // An unchanged listing shows that no temporary file was left behind.
    EXPECT_EQ(FolderContents(), before) << target;
  }
  EXPECT_EQ(ReadFile(longName), longOld);
  EXPECT_EQ(ReadFile(dir_ / "plain"), std::vector<char>{'x'});
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

TEST_F(BookFileTest, SaveKeepsPermissionBitsAndWritesThroughLinks) {
  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(3)));
  ::chmod((dir_ / "b.cob").c_str(), 0640);
  fs::create_symlink(dir_ / "b.cob", dir_ / "link.cob");
  ASSERT_TRUE(Load(dir_ / "link.cob"));
  book_.DeleteEntry(1);
  ASSERT_TRUE(SaveBookFile((dir_ / "link.cob").string(), book_, error_)) << error_;
  // The link itself stays a link, and its target, b.cob, gets the 2 remaining records (24 bytes).
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.cob"));
  EXPECT_EQ(fs::file_size(dir_ / "b.cob"), 24u);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "b.cob").c_str(), &info), 0);
  // The mask includes the setuid, setgid and sticky bits, so they must match too.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(BookFileTest, FileLargerThanTheCapacityIsRefusedWhole) {
  Book small(3);
  // A record already in the book shows that a refused load still leaves it empty.
  small.Insert(EntryKey{1, 2, 3, 4, 5, 6, 7, 8}, 0);
  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(4)));
  EXPECT_FALSE(LoadBookFile((dir_ / "b.cob").string(), small, callbacks_, error_));
  EXPECT_EQ(small.entryCount(), 0);
  // The temporary folder's name holds digits too: the counts are looked for with their words.
  EXPECT_NE(error_.find(" holds 4 entries, more than the 3 a book can hold."), std::string::npos) << error_;
  EXPECT_EQ(small.Insert(EntryKey{1, 2, 3, 4, 5, 6, 7, 8}, 0), 0) << "the book stays usable";

  WriteFile(dir_ / "b.cob", Bytes(SortedRecords(3)));
  // A file holding exactly the capacity loads.
  EXPECT_TRUE(LoadBookFile((dir_ / "b.cob").string(), small, callbacks_, error_)) << error_;
  EXPECT_EQ(small.entryCount(), 3);
}

TEST_F(BookFileTest, MissingFileIsCreatedEmpty) {
  WriteFile(dir_ / "old.cob", Bytes(SortedRecords(4)));
  // Loading a populated book first shows that the missing file empties it.
  ASSERT_TRUE(Load(dir_ / "old.cob"));
  ASSERT_TRUE(Load(dir_ / "new.cob")) << error_;
  EXPECT_EQ(book_.entryCount(), 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.cob"));
  EXPECT_EQ(fs::file_size(dir_ / "new.cob"), 0u);
}

TEST_F(BookFileTest, UnopenablePathsFailWithAMessageAndAnEmptyBook) {
  WriteFile(dir_ / "old.cob", Bytes(SortedRecords(4)));
  WriteFile(dir_ / "plain", {'x'});
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);  // must be refused, not waited on
  for (const fs::path& path : {dir_ / "missing" / "b.cob", dir_ / "plain" / "b.cob", dir_ / "folder", dir_ / "pipe"}) {
    // Reloaded each round so the book holds 4 entries before every failing load.
    ASSERT_TRUE(Load(dir_ / "old.cob"));
    ASSERT_EQ(book_.entryCount(), 4);
    EXPECT_FALSE(Load(path)) << path;
    EXPECT_EQ(book_.entryCount(), 0) << path;
    EXPECT_NE(error_.find(path.string()), std::string::npos) << error_;
  }
  // A failed load does not create the missing parent folder.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace vbm
