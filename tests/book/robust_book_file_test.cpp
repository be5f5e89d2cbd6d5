// Random bytes as a book file: whole records load in key order, a file over the capacity is refused.
// The sanitizer build catches out-of-bounds access and undefined behaviour; the checks here catch
// wrong results and changes a refusal must not make. Fixed seeds make every run the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "book/book_file.h"
#include "support/book_builders.h"
#include "support/random_input.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

// ---- Book files ---------------------------------------------------------------------------

class RobustFileTest : public ::testing::Test {
 protected:
  RobustFileTest() : folder_(MakeUniqueTempFolder("vbm_robust_")) {}
  ~RobustFileTest() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string File(const std::string& name) const { return (folder_ / name).string(); }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  fs::path folder_;
};

TEST_F(RobustFileTest, RandomBytesLoadAsWholeRecordsInKeyOrder) {
  Random r(1011);
  const std::string path = File("random.cob");
  Book book(200);
  std::int32_t followed = 0;  // lives as long as the book that follows it
  book.FollowIndex(&followed);
  for (int i = 0; i < 80; ++i) {
    const int length = r.Chance(10) ? r.Int(0, 30) : r.Int(0, 12 * 200 + 11);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (char& c : bytes) c = r.AnyByte();
    // Now and then records share keys, or the file is already in order.
    if (r.Chance(30)) {
      for (std::size_t at = 12; at + 12 <= bytes.size(); at += 12) {
        if (r.Chance(40)) std::memcpy(&bytes[at], &bytes[at - 12], 8);
      }
    }
    const std::size_t records = bytes.size() / 12;
    std::vector<RawEntry> expected(records);
    for (std::size_t k = 0; k < records; ++k) std::memcpy(expected[k].data(), &bytes[12 * k], 12);
    if (r.Chance(20)) {
      std::sort(expected.begin(), expected.end(),
                [](const RawEntry& a, const RawEntry& b) { return KeyNumber(a.data()) < KeyNumber(b.data()); });
      for (std::size_t k = 0; k < records; ++k) std::memcpy(&bytes[12 * k], expected[k].data(), 12);
    }
    Write(path, bytes);

    // Of records sharing a key, the first in file order is kept.
    std::vector<RawEntry> firsts;
    std::set<std::uint64_t> seen;
    for (std::size_t k = 0; k < records; ++k) {
      if (seen.insert(KeyNumber(reinterpret_cast<const std::uint8_t*>(&bytes[12 * k]))).second) {
        firsts.push_back(RawEntry{});
        std::memcpy(firsts.back().data(), &bytes[12 * k], 12);
      }
    }
    expected = firsts;

    std::string error;
    LoadReport report;
    followed = 0;
    ASSERT_TRUE(LoadBookFile(path, book, {}, error, report)) << error;
    ASSERT_EQ(book.entryCount(), static_cast<std::int32_t>(expected.size()));
    EXPECT_TRUE(book.IsSorted());
    EXPECT_EQ(report.duplicatesDropped, static_cast<std::int32_t>(records - expected.size()));
    EXPECT_EQ(followed, -1);
    std::vector<RawEntry> loaded = Snapshot(book);
    std::sort(loaded.begin(), loaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded, expected) << length << " bytes";
    // Every loaded key is found.
    for (std::int32_t k = 0; k < book.entryCount(); ++k) EXPECT_GE(book.FindEntry(book[k].Key()), 0);
  }

  // One record more than the capacity: refused whole, the book left empty.
  Write(path, std::string(12 * 201, '\x7f'));
  std::string error;
  EXPECT_FALSE(LoadBookFile(path, book, {}, error));
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(book.entryCount(), 0);
  // Exactly the capacity (records of keys of their own) fits.
  std::string full(12 * 200 + 11, '\x01');
  for (std::size_t k = 0; k < 200; ++k) full[12 * k] = static_cast<char>(k);
  Write(path, full);
  EXPECT_TRUE(LoadBookFile(path, book, {}, error));
  EXPECT_EQ(book.entryCount(), 200);
}

}  // namespace
}  // namespace vbm::test
