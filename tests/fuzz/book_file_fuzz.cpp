// The book file reader, and the lookups on what it loaded. Input: one mode byte, then the file.
// Mode bit 0 appends 40,000 generated records to the file, so that the book is large enough for
// its lookups to run through the bucket index, which small inputs never reach. Every key of the
// file must then be found, lookups, insertions and deletions must agree with a plain binary
// search, and a save must load back to the same records.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "book/book_file.h"
#include "fuzz_support.h"

namespace {

using vbm::Book;
using vbm::BookEntry;
using vbm::EntryKey;
using vbm::KeyNumber;

constexpr std::int32_t kCapacity = 100'000;
constexpr std::int32_t kGrownSize = 40'000;  // above the size at which lookups use the bucket index
constexpr std::size_t kMaxProbes = 64;

EntryKey KeyFromNumber(std::uint64_t n) {
  EntryKey k;
  for (int i = 7; i >= 0; --i, n >>= 8) k[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
  return k;
}

std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Where a plain binary search finds the key: its index, or -1.
std::int32_t ReferenceFind(const Book& book, std::uint64_t key) {
  const BookEntry* first = book.data();
  const BookEntry* last = first + book.entryCount();
  const BookEntry* it =
      std::lower_bound(first, last, key, [](const BookEntry& e, std::uint64_t k) { return KeyNumber(e) < k; });
  return it != last && KeyNumber(*it) == key ? static_cast<std::int32_t>(it - first) : -1;
}

void CheckLookup(const Book& book, std::uint64_t key) {
  FUZZ_CHECK(book.FindEntry(KeyFromNumber(key)) == ReferenceFind(book, key));
}

void CheckOrdered(const Book& book) {
  for (std::int32_t i = 1; i < book.entryCount(); ++i) FUZZ_CHECK(KeyNumber(book[i - 1]) < KeyNumber(book[i]));
}

// 40,000 records of spread keys, made once: they fill a book past the index threshold.
const std::string& GeneratedRecords() {
  static const std::string records = [] {
    std::string bytes;
    std::uint64_t state = 0x5EED;
    for (std::int32_t i = 0; i < kGrownSize; ++i) {
      BookEntry e{};
      const EntryKey key = KeyFromNumber(SplitMix(state));
      std::memcpy(e.key, key.data(), 8);
      e.value = static_cast<std::int16_t>(i);
      e.weight = static_cast<std::uint8_t>(i);
      bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return bytes;
  }();
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  std::string file(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  // Whole records only go before the generated ones; the input's partial record ends the file.
  const std::size_t inputRecords = file.size() / sizeof(BookEntry);
  if ((mode & 1) != 0) file.insert(inputRecords * sizeof(BookEntry), GeneratedRecords());
  const std::string path =
      vbm::fuzz::WriteScratchFile("book.cob", reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

  Book book(kCapacity);
  std::int32_t followed = 0;  // an index into the book before, which the load must drop
  book.FollowIndex(&followed);
  std::string error;
  vbm::LoadReport report;
  if (!vbm::LoadBookFile(path, book, {}, error, report)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(book.entryCount() == 0);
    return 0;
  }
  const std::size_t records = file.size() / sizeof(BookEntry);
  FUZZ_CHECK(book.entryCount() + report.duplicatesDropped == static_cast<std::int32_t>(records));
  FUZZ_CHECK(followed == -1);
  CheckOrdered(book);

  // The first record of each key in file order is the one kept.
  std::vector<std::uint64_t> fileKeys;
  std::unordered_set<std::uint64_t> seen;
  for (std::size_t r = 0; r < inputRecords; ++r) {
    const auto* record = reinterpret_cast<const std::uint8_t*>(file.data()) + r * sizeof(BookEntry);
    fileKeys.push_back(KeyNumber(record));
    const std::int32_t at = book.FindEntry(KeyFromNumber(fileKeys.back()));
    FUZZ_CHECK(at >= 0);
    if (seen.insert(fileKeys.back()).second) FUZZ_CHECK(std::memcmp(&book[at], record, sizeof(BookEntry)) == 0);
  }

  // Neighbours of the file's keys: found or not as a binary search says, also after single
  // insertions and deletions, which keep the index up to date instead of rebuilding it.
  const std::size_t probes = std::min(fileKeys.size(), kMaxProbes);
  for (std::size_t i = 0; i < probes; ++i) {
    const std::uint64_t key = fileKeys[i];
    CheckLookup(book, key + 1);
    CheckLookup(book, key - 1);
    const EntryKey above = KeyFromNumber(key + 1);
    if (book.FindEntry(above) < 0 && !book.full()) {
      const std::int32_t at = book.Insert(above, 0);
      FUZZ_CHECK(at >= 0 && KeyNumber(book[at]) == key + 1);
    }
    const std::int32_t below = book.FindEntry(KeyFromNumber(key - 1));
    if (below >= 0 && (i & 1) != 0) book.DeleteEntry(below);
    CheckLookup(book, key);
    CheckLookup(book, key + 1);
    CheckLookup(book, key - 1);
  }
  CheckOrdered(book);

  const std::string saved = (vbm::fuzz::ScratchFolder() / "saved.cob").string();
  std::filesystem::remove(saved);
  {
    FUZZ_CHECK(vbm::SaveBookFile(saved, book, error));
    Book again(kCapacity);
    FUZZ_CHECK(vbm::LoadBookFile(saved, again, {}, error));
    FUZZ_CHECK(again.entryCount() == book.entryCount());
    FUZZ_CHECK(
        std::memcmp(again.data(), book.data(), sizeof(BookEntry) * static_cast<std::size_t>(book.entryCount())) == 0);
  }
  return 0;
}
