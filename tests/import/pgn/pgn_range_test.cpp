// Byte ranges of a PGN file: where a range's first game starts, and two ranges cut anywhere in a
// file reading every game once, with the statistics and new moves of one whole reading. A stream
// cut into shard files: at game starts only, nothing lost, nothing left behind after a failure.
#include "import/pgn/pgn_range.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "import/pgn/pgn_part_file.h"
#include "import/pgn/pgn_shard_cutter.h"
#include "import/pgn/pgn_test_support.h"
#include "platform/decompressing_source.h"

namespace vbm::walktest {
namespace {

// Games in the shapes a range must not cut wrongly: text outside games, CRLF lines, tags that
// go on across a blank line (the next game's tags join the game above), a tag line right after
// a movetext, blank lines holding spaces, a set-up game, comments before move 1 across a blank
// line, a game of a comment only, a last line without a line end.
const std::string kA =
    "[Event \"a\"]\n[WhiteElo \"2400\"]\n[Result \"1-0\"]\n\n1. e4 {+0.30/12} e5 {-0.20/14} 2. Nf3 Nc6 1-0\n\n";
const std::string kB = "[Event \"b\"]\r\n[Result \"0-1\"]\r\n\r\n1. d4 d5 2. c4 {+0.12/9} e6 0-1\r\n\r\n";
const std::string kC = "[Event \"c\"]\n[Result \"1-0\"]\n\n";
const std::string kD = "[Event \"d\"]\n[BlackElo \"1800\"]\n\n1. e4 c5 2. Nf3 d6 *\n\n";
const std::string kE = "[Event \"e\"]\n\n1. e4 e5 *\n";
const std::string kF = "[Event \"f\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nf6 3. Nxe5 1-0\n \n\t\n";
const std::string kSetUp = "[Event \"s\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7\n\n";
const std::string kH = "[Event \"h\"]\n\n{an opening comment\n\nover a blank line} $1\n1. d4 Nf6 *\n\n";
const std::string kI = "[Event \"i\"]\n\n{notes, no moves}\n\n";
const std::string kG = "[Event \"g\"]\n[WhiteElo \"2100\"]\n\n1. c4 {+0.1/5} e5 {+0.2/8} 2. Nc3 0-1";
const std::string kJunk = "junk before the first game\n\n";
const std::string kFile = kJunk + kA + kB + kC + kD + kE + kF + kSetUp + kH + kI + kG;

std::int64_t At(const std::string& game) { return static_cast<std::int64_t>(kFile.find(game)); }

class PgnRangeTest : public PgnFixture {
 protected:
  void SetUp() override {
    WriteBytes(path, kFile);
    AddLine("e2e4 e7e5");  // some moves are in the book already
  }

  struct Part {
    std::vector<PgnPositionRecord> records;
    std::vector<PgnNewMove> moves;
    std::int64_t games = 0;
  };
  Part ReadPart(const std::string& part) {
    Part p;
    PgnPartReader reader;
    EXPECT_TRUE(reader.Open(part, nullptr)) << reader.error();
    PgnPositionRecord r;
    while (reader.NextRecord(r)) p.records.push_back(r);
    PgnNewMove m;
    while (reader.NextMove(m)) p.moves.push_back(m);
    EXPECT_EQ(reader.error(), "");
    return p;
  }
  Part ReadRange(PgnByteRange range, const std::string& name) {
    const std::string part = folder.File(name);
    const PgnReadReport report = ReadPgnRangeToPart(s, path, range, options, 0, part);
    EXPECT_EQ(report.error, "");
    Part p = ReadPart(part);
    p.games = report.games;
    return p;
  }

  std::string path = folder.File("games.pgn");
  PgnReadOptions options;
};

TEST_F(PgnRangeTest, ARangeStartsAtTheFirstGameStartAtOrAfterItsBeginning) {
  const std::int64_t end = static_cast<std::int64_t>(kFile.size());
  const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
      {0, 0},  // the file's start, even before text outside games
      {1, At(kA)},
      {At(kA), At(kA)},
      {At(kA) + 1, At(kB)},
      {At(kB) + 3, At(kC)},  // after a CRLF blank line
      {At(kC) + 1, At(kE)},  // d's tags across a blank line belong to c
      {At(kD), At(kE)},
      {At(kE) + 1, At(kSetUp)},      // f follows e's movetext directly
      {At(kSetUp) - 2, At(kSetUp)},  // inside the blank lines of spaces and tabs
      {At(kH) + 1, At(kI)},          // not inside h's comment, across its blank line
      {At(kI) + 1, At(kG)},
      {At(kG) + 1, end},
      {end, end},
      {end + 10, end},
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  for (const auto& [offset, expected] : cases) {
    EXPECT_EQ(FindGameStart(file, end, offset), expected) << "from offset " << offset;
  }
  std::fclose(file);
}

TEST_F(PgnRangeTest, TwoRangesCutAnywhereReadWhatTheWholeFileReads) {
  const std::int32_t entriesBefore = s.book().entryCount();
  const Part whole = ReadRange({}, "whole.part");
  EXPECT_EQ(whole.games, 7);  // a, b, c with the tags of d, e, f, h, g; the set-up game and i are skipped
  EXPECT_EQ(s.book().entryCount(), entriesBefore) << "a part reading leaves the book alone";

  // The whole range is the ordinary reading; its new moves are those that reading inserts.
  ASSERT_TRUE(Read(kFile).loaded);
  EXPECT_EQ(whole.records, SortedRecords(buffer));
  std::vector<std::uint64_t> inserted;
  for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
    if (s.book()[i].flags == kNewFromPgnMarker) inserted.push_back(KeyNumber(s.book()[i]));
  }
  std::vector<std::uint64_t> partMoves;
  for (const PgnNewMove& m : whole.moves) partMoves.push_back(m.key);
  EXPECT_EQ(partMoves, inserted);
  ASSERT_FALSE(inserted.empty());

  // Undo the ordinary reading's new entries: the ranges read against the book as it was.
  for (const std::uint64_t key : inserted)
    s.run().writableBook().DeleteEntry(s.book().FindEntry(EntryKeyOfNumber(key)));
  for (std::int64_t cut = 0; cut <= static_cast<std::int64_t>(kFile.size()); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Part first = ReadRange({0, cut}, "first.part");
    const Part second = ReadRange({cut, PgnByteRange{}.end}, "second.part");
    EXPECT_EQ(first.games + second.games, whole.games);
    std::string error;
    const std::vector<std::string> parts = {folder.File("first.part"), folder.File("second.part")};
    ASSERT_TRUE(MergeParts(parts, parts, folder.File("sum.part"), ReadingOptionsText(options), nullptr, error))
        << error;
    const Part sum = ReadPart(folder.File("sum.part"));
    EXPECT_EQ(sum.records, whole.records);
    EXPECT_EQ(sum.moves, whole.moves);
    if (::testing::Test::HasFailure()) break;
  }
}

// A part names the file it was read from, at the size it had, and for an only-existing reading
// the book; a range past the end of the file and a file that changes while it is read give none.
TEST_F(PgnRangeTest, APartNamesItsFileAndBookAndRefusesWhatItCannotStandFor) {
  const auto size = static_cast<std::int64_t>(kFile.size());
  const std::string part = folder.File("p.part");
  PgnPartReader reader;
  ASSERT_EQ(ReadPgnRangeToPart(s, path, {}, options, 0, part).error, "");
  ASSERT_TRUE(reader.Open(part, nullptr)) << reader.error();
  EXPECT_EQ(reader.origin(), (PartOrigin{{{path, size}}, std::nullopt}));
  PgnReadOptions existing = options;
  existing.onlyExistingEntries = true;
  ASSERT_EQ(ReadPgnRangeToPart(s, path, {size / 2, size}, existing, 0, part).error, "");
  ASSERT_TRUE(reader.Open(part, nullptr)) << reader.error();
  EXPECT_EQ(reader.origin(), (PartOrigin{{{path, size}}, BookKeysFingerprint(s.book())}));

  // A range that starts at the end holds no game; one past it is refused.
  EXPECT_EQ(ReadPgnRangeToPart(s, path, {size, size + 10}, options, 0, part).error, "");
  std::filesystem::remove(part);
  PgnReadReport r = ReadPgnRangeToPart(s, path, {size + 1, size + 10}, options, 0, part);
  EXPECT_EQ(r.error, path + ": the range starts at byte " + std::to_string(size + 1) + ", past the end of the file (" +
                         std::to_string(size) + " bytes)");
  EXPECT_FALSE(std::filesystem::exists(part));

  // The file grows once the reading has begun: its part would stand for neither size.
  bool grown = false;
  r = ReadPgnRangeToPart(s, path, {}, options, 0, part, [&](int, int) {
    if (!grown) WriteBytes(path, kFile + kA);
    grown = true;
  });
  EXPECT_EQ(r.error, path + " changed while it was read (" + std::to_string(size) + " bytes at the start, " +
                         std::to_string(size + static_cast<std::int64_t>(kA.size())) +
                         " at the end): no part was written");
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"games.pgn"}) << "no temporary file left";
}

TEST_F(PgnRangeTest, BucketsSplitTheKeysOfAMergeWithoutLosingAny) {
  ReadRange({}, "whole.part");
  const Part whole = ReadPart(folder.File("whole.part"));
  const std::vector<std::string> parts = {folder.File("whole.part")};
  Part united;
  for (std::uint32_t b = 0; b < 3; ++b) {
    std::string error;
    const std::string out = folder.File("bucket" + std::to_string(b));
    ASSERT_TRUE(MergeParts(parts, parts, out, ReadingOptionsText(options), nullptr, error, KeyBucket{3, b}, true))
        << error;
    const Part bucket = ReadPart(out);
    EXPECT_LT(bucket.records.size(), whole.records.size()) << "bucket " << b << " holds every key";
    united.records.insert(united.records.end(), bucket.records.begin(), bucket.records.end());
    united.moves.insert(united.moves.end(), bucket.moves.begin(), bucket.moves.end());
  }
  const auto byKey = [](const auto& a, const auto& b) { return KeyNumber(a.key.data()) < KeyNumber(b.key.data()); };
  std::sort(united.records.begin(), united.records.end(), byKey);
  std::sort(united.moves.begin(), united.moves.end(),
            [](const PgnNewMove& a, const PgnNewMove& b) { return a.key < b.key; });
  EXPECT_EQ(united.records, whole.records);
  EXPECT_EQ(united.moves, whole.moves);
}

// Hands out a text a few bytes at a time, so that lines and game starts fall across reads; then
// fails with `error` when one is given.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string text, std::string error = "") : text_(std::move(text)), error_(std::move(error)) {}
  std::size_t Read(char* out, std::size_t size) override {
    const std::size_t n = std::min({size, text_.size() - at_, std::size_t{1} + at_ % 7});
    std::copy_n(text_.data() + at_, n, out);
    at_ += n;
    return n;
  }
  std::string error() const override { return at_ == text_.size() ? error_ : ""; }

 private:
  std::string text_;
  std::string error_;
  std::size_t at_ = 0;
};

std::string Decompress(const std::string& path) {
  std::unique_ptr<ByteSource> source = Decompressed(std::make_unique<FileSource>(path));
  std::string text;
  char block[4096];
  for (std::size_t n; (n = source->Read(block, sizeof block)) > 0;) text.append(block, n);
  EXPECT_EQ(source->error(), "") << path;
  return text;
}

TEST_F(PgnRangeTest, ShardsEndOnlyBeforeGameStartsAndHoldTheWholeStream) {
  const std::int64_t end = static_cast<std::int64_t>(kFile.size());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  for (std::int64_t shardBytes = 1; shardBytes <= end + 1; ++shardBytes) {
    SCOPED_TRACE("shards of " + std::to_string(shardBytes) + " bytes");
    ScratchFolder out;
    PieceSource source(kFile);
    std::vector<std::string> shards;
    const PgnCutReport report =
        CutPgnIntoShards(source, {shardBytes, 1, 0, out.path().string()}, [&](const std::string& shard) {
          shards.push_back(shard);
          return true;
        });
    ASSERT_EQ(report.error, "");
    EXPECT_EQ(report.shards, static_cast<int>(shards.size()));
    EXPECT_EQ(out.Names().size(), shards.size()) << "no temporary file is left";
    std::string joined;
    for (const std::string& shard : shards) {
      const std::int64_t begin = static_cast<std::int64_t>(joined.size());
      if (begin > 0) {
        EXPECT_EQ(FindGameStart(file, end, begin), begin) << "a shard begins where no game starts";
      }
      const std::string text = Decompress(shard);
      EXPECT_TRUE(shard == shards.back() || static_cast<std::int64_t>(text.size()) >= shardBytes);
      joined += text;
    }
    EXPECT_EQ(joined, kFile);
    // Small shards cut at the starts of b, c, e, the set-up game, h, i and g (each after the
    // context of the lines before it was seen); the first holds the text before a and a.
    if (shardBytes == 1) {
      std::vector<std::int64_t> begins;
      std::int64_t at = 0;
      for (const std::string& shard : shards) {
        begins.push_back(at);
        at += static_cast<std::int64_t>(Decompress(shard).size());
      }
      EXPECT_EQ(begins, (std::vector<std::int64_t>{0, At(kB), At(kC), At(kE), At(kSetUp), At(kH), At(kI), At(kG)}));
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::fclose(file);
}

TEST_F(PgnRangeTest, AStreamThatFailsLeavesNoShardAndAnEmptyOneGivesOne) {
  ScratchFolder out;
  PieceSource damaged(kFile, "the compressed data is damaged (bad block)");
  int handedOut = 0;
  const auto count = [&](const std::string&) { return ++handedOut > 0; };
  const PgnCutReport failed = CutPgnIntoShards(damaged, {40, 1, 0, out.path().string()}, count);
  EXPECT_EQ(failed.error, "the compressed data is damaged (bad block)");
  EXPECT_GT(handedOut, 1);
  EXPECT_EQ(out.Names(), std::vector<std::string>{});

  PieceSource empty("");
  const PgnCutReport one = CutPgnIntoShards(empty, {40, 1, 0, out.path().string()}, count);
  ASSERT_EQ(one.error, "");
  EXPECT_EQ(out.Names(), std::vector<std::string>{"shard-000000.pgn.zst"});
  EXPECT_EQ(Decompress(out.File("shard-000000.pgn.zst")), "");
}

}  // namespace
}  // namespace vbm::walktest
