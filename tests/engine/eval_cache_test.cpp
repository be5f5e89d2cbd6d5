// The evaluation cache beside the book: what a rerun finds, which searches count as deep enough,
// and a file left behind by a program that was killed or by something else entirely.
#include "engine/eval_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace vbm {
namespace {

// Depth 12 is the limit WriteThree uses and most lookups ask for; depth 18 lets tests add records
// that are deeper than those.
constexpr SearchLimit kDepth12{SearchLimit::Kind::kDepth, 12};
constexpr SearchLimit kDepth18{SearchLimit::Kind::kDepth, 18};
constexpr SearchLimit kNodes1000{SearchLimit::Kind::kNodes, 1000};

// Hashes that differ only in their first byte, so each n names its own position. H(9) is a
// position that WriteThree never stores.
Hash8 H(std::uint8_t n) { return Hash8{n, 1, 2, 3, 4, 5, 6, 7}; }

class EvalCacheTest : public ::testing::Test {
 protected:
  // Each test gets its own unique folder, so no test sees another's cache file; the destructor
  // deletes the folder and everything in it.
  EvalCacheTest() : dir_(test::MakeUniqueTempFolder("vbm-evals-")), path((dir_ / "book.cob.evals").string()) {}
  ~EvalCacheTest() override { std::filesystem::remove_all(dir_); }

  std::string Bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Truncates and rewrites the whole file, so a test can leave behind a cut-short, altered or
  // foreign file for Open to meet.
  void SetBytes(const std::string& bytes) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
  // A cache file holding three records: positions 1, 2, 3 at depth 12, scores 10, 20, 30.
  void WriteThree() {
    // Open appends to a cache file that already exists, so the three-record layout holds only when
    // the file is absent; the case loop removes the file after each case for that reason.
    EvalCache cache;
    ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
    for (std::uint8_t i = 1; i <= 3; ++i) ASSERT_TRUE(cache.Append(H(i), kDepth12, static_cast<std::int16_t>(10 * i)));
  }

  std::filesystem::path dir_;
  std::string path;
};

TEST_F(EvalCacheTest, ARerunFindsWhatWasAppendedWhenItWasDeepEnough) {
  {
    EvalCache cache;
    ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
    EXPECT_EQ(cache.recordsRead(), 0u);
    EXPECT_TRUE(cache.Append(H(1), kDepth12, -45));
    EXPECT_TRUE(cache.Append(H(2), kNodes1000, 31995));
    EXPECT_EQ(cache.Find(H(1), kDepth12), -45);  // seen at once, before any reopening
  }
  // An 8-byte start plus one record per Append; the Find call before it added nothing to the file.
  EXPECT_EQ(Bytes().size(), 8 + 2 * EvalCache::kRecordSize);
  EvalCache cache;
  ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
  EXPECT_EQ(cache.recordsRead(), 2u);
  EXPECT_EQ(cache.Find(H(1), kDepth12), -45);
  // The stored depth-12 record is deep enough for a request for depth 8, so it answers that
  // request too.
  EXPECT_EQ(cache.Find(H(1), SearchLimit{SearchLimit::Kind::kDepth, 8}), -45);    // deeper than asked
  EXPECT_FALSE(cache.Find(H(1), kDepth18));                                       // shallower than asked
  EXPECT_FALSE(cache.Find(H(1), SearchLimit{SearchLimit::Kind::kMovetime, 12}));  // another kind
  EXPECT_EQ(cache.Find(H(2), kNodes1000), 31995);
  EXPECT_FALSE(cache.Find(H(3), kDepth12));

  // A deeper record wins over a shallower one whatever their order; of equal ones, the later.
  EXPECT_TRUE(cache.Append(H(1), kDepth18, 80));
  // Traced: depth 18 gives 80, then depth 12 gives -50. A request for depth 12 still gets 80
  // because the deeper record wins. A second depth-18 record with 90 then replaces 80, because of
  // two equal depths the later one wins.
  EXPECT_TRUE(cache.Append(H(1), kDepth12, -50));
  EXPECT_EQ(cache.Find(H(1), kDepth12), 80);
  EXPECT_TRUE(cache.Append(H(1), kDepth18, 90));
  EXPECT_EQ(cache.Find(H(1), kDepth18), 90);
}

TEST_F(EvalCacheTest, EveryOneOfManyPositionsIsFoundAgain) {
  const auto hashOf = [](int i) {
    // Spreads i over the two low bytes, so 0 to 4999 give distinct hashes; the last byte 9 keeps
    // them apart from the H hashes.
    return Hash8{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0, 0, 0, 0, 9};
  };
  {
    EvalCache cache;
    ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(cache.Append(hashOf(i), kDepth12, static_cast<std::int16_t>(i)));
  }
  EvalCache cache;
  ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(cache.Find(hashOf(i), kDepth12), i) << i;
  EXPECT_FALSE(cache.Find(hashOf(5000), kDepth12));
}

TEST_F(EvalCacheTest, ATornTailIsCutOffADamagedRecordIsSkippedAndAppendingGoesOnBehind) {
  struct Case {
    const char* what;
    std::size_t keep;     // bytes kept of the three-record file
    std::size_t flip;     // a byte changed, counted from the start (0: none)
    const char* found;    // which of positions 1, 2, 3 are read back
    std::size_t damaged;  // whole records skipped
  };
  const std::size_t r = EvalCache::kRecordSize;
  const Case cases[] = {
      {"killed in the middle of the third record", 8 + 2 * r + 11, 0, "12", 0},
      {"killed after the first byte of the second", 8 + r + 1, 0, "1", 0},
      {"third record's score damaged", 8 + 3 * r, 8 + 2 * r + 10, "12", 1},
      {"second record's checksum damaged", 8 + 3 * r, 8 + r + 21, "13", 1},
      {"second record's search kind damaged", 8 + 3 * r, 40, "13", 1},
      {"first record's hash damaged", 8 + 3 * r, 8 + 3, "23", 1},
      {"second record damaged, third torn", 8 + 2 * r + 5, 8 + r + 2, "1", 1},
      {"killed in the middle of the tag", 5, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteThree();
    std::string bytes = Bytes().substr(0, c.keep);
    // XOR with 0x40 flips one bit, so the chosen byte is sure to differ from what was written.
    if (c.flip != 0) bytes[c.flip] = static_cast<char>(bytes[c.flip] ^ 0x40);
    SetBytes(bytes);
    const std::string found = c.found;
    // Worked example: keep = 8 + 2r + 11 gives whole = 2, and bytesDropped is 11. When keep is
    // below 8 the start of the file itself is torn, so whole is 0 and all the kept bytes count as
    // dropped.
    const std::size_t whole = c.keep >= 8 ? (c.keep - 8) / r : 0;  // records kept, damaged ones too
    {
      EvalCache cache;
      ASSERT_EQ(cache.Open(path), EvalCache::Status::kOk);
      EXPECT_EQ(cache.recordsRead(), found.size());
      EXPECT_EQ(cache.recordsDamaged(), c.damaged);
      EXPECT_EQ(cache.bytesDropped(), c.keep >= 8 ? c.keep - 8 - whole * r : c.keep);
      for (std::uint8_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(cache.Find(H(i), kDepth12).has_value(), found.find(static_cast<char>('0' + i)) != std::string::npos)
            << int{i};
      }
      EXPECT_TRUE(cache.Append(H(9), kDepth18, 7));
    }
    // The new record sits right after the whole records, which shows the torn bytes were cut away.
    // Damaged records stay in the file, which is why the reopened cache reports them again.
    EXPECT_EQ(Bytes().size(), 8 + (whole + 1) * r);
    EvalCache again;
    ASSERT_EQ(again.Open(path), EvalCache::Status::kOk);
    EXPECT_EQ(again.recordsRead(), found.size() + 1);
    EXPECT_EQ(again.recordsDamaged(), c.damaged);
    EXPECT_EQ(again.bytesDropped(), 0u);
    EXPECT_EQ(again.Find(H(9), kDepth18), 7);
    std::filesystem::remove(path);
  }
}

TEST_F(EvalCacheTest, AFileThatIsNoCacheIsLeftAlone) {
  for (const std::string& other :
       {std::string("[VodirozBookManager]\n"), std::string("VBX1"), std::string(100, '\0')}) {
    SetBytes(other);
    EvalCache cache;
    // Open refuses a file it does not recognise. The checks that follow show that neither Open nor
    // the refused Append changes any of its bytes.
    EXPECT_EQ(cache.Open(path), EvalCache::Status::kNotACache);
    EXPECT_FALSE(cache.Append(H(1), kDepth12, 5));
    EXPECT_EQ(Bytes(), other);
  }
  EvalCache cache;
  // A path whose folder does not exist gives kFailed together with a reason, rather than
  // kNotACache.
  EXPECT_EQ(cache.Open((dir_ / "no-such-folder" / "x.evals").string()), EvalCache::Status::kFailed);
  EXPECT_FALSE(cache.reason().empty());
}

}  // namespace
}  // namespace vbm
