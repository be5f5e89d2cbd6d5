// The book file reader, and the lookups on what it loaded. Input: one mode byte, then the file.
// Mode bit 0 fills the book with generated entries up to 40,000 before the lookups, so that they
// run through the bucket index, which small inputs never reach. Every key of the file must then
// be found, lookups, insertions and deletions must agree with a plain binary search, and a save
// must load back to the same records.
#include <algorithm>
#include <cstring>
#include <string>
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
  for (std::int32_t i = 1; i < book.entryCount(); ++i) FUZZ_CHECK(KeyNumber(book[i - 1]) <= KeyNumber(book[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  const std::uint8_t* file = size > 0 ? data + 1 : data;
  const std::size_t fileSize = size > 0 ? size - 1 : 0;
  const std::string path = vbm::fuzz::WriteScratchFile("book.cob", file, fileSize);

  Book book(kCapacity);
  std::string error;
  if (!vbm::LoadBookFile(path, book, {}, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(book.entryCount() == 0);
    return 0;
  }
  const std::size_t records = fileSize / sizeof(BookEntry);
  FUZZ_CHECK(book.entryCount() <= static_cast<std::int32_t>(records));
  FUZZ_CHECK(book.currentEntry == -1);
  CheckOrdered(book);

  std::vector<std::uint64_t> fileKeys;
  for (std::size_t r = 0; r < records; ++r) fileKeys.push_back(KeyNumber(file + r * sizeof(BookEntry)));

  if ((mode & 1) != 0) {
    std::uint64_t state = 0x5EED;
    for (std::size_t i = 0; i < fileSize; ++i) state = state * 131 + file[i];
    book.BeginBatch();
    while (book.entryCount() < kGrownSize) {
      const EntryKey key = KeyFromNumber(SplitMix(state));
      if (book.FindEntry(key) < 0) FUZZ_CHECK(book.Insert(key, 0) >= 0);
    }
    book.EndBatch();
    CheckOrdered(book);
  }

  for (std::uint64_t key : fileKeys) FUZZ_CHECK(book.FindEntry(KeyFromNumber(key)) >= 0);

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
  if (book.entryCount() > 0) {
    FUZZ_CHECK(vbm::SaveBookFile(saved, book, error));
    FUZZ_CHECK(book.unsavedChanges == 0);
    Book again(kCapacity);
    FUZZ_CHECK(vbm::LoadBookFile(saved, again, {}, error));
    FUZZ_CHECK(again.entryCount() == book.entryCount());
    FUZZ_CHECK(std::memcmp(again.data(), book.data(), sizeof(BookEntry) * static_cast<std::size_t>(book.entryCount())) == 0);
  }
  return 0;
}
