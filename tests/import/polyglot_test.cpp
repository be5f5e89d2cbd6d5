// Polyglot books in and out at the core: the import walk (placing, weights, what it skips and
// refuses) and the export walk (which moves, which weights, the order, the file handling).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/polyglot_export.h"
#include "support/walk_test_support.h"
#include "chess/polyglot.h"
#include "import/polyglot_import.h"
#include "platform/paths.h"

namespace vbm::walktest {
namespace {

constexpr const char* kUnsortedMessage = "ERROR: Polyglot book not sorted by key!";
constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";
constexpr const char* kFullMessage = "Saving the new position not possible! Max storage reached!";

// The Polyglot move of a coordinate move (castling written e1h1) and its promotion code override.
std::uint16_t PgMove(std::string_view text, int promotionCode = 0) {
  const Move m{static_cast<Square>(SquareFromText(text.substr(0, 2))),
               static_cast<Square>(SquareFromText(text.substr(2, 2))), 0};
  return static_cast<std::uint16_t>(EncodePolyglotMove(m) | promotionCode << 12);
}

PolyglotEntry Pg(std::string_view line, std::string_view move, std::uint16_t weight, int promotionCode = 0) {
  return PolyglotEntry{PolyglotKey(PositionAfter(line)), PgMove(move, promotionCode), weight, 0};
}

std::string Bytes(std::vector<PolyglotEntry> entries, bool sort = true) {
  if (sort) std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
  std::string out;
  for (const PolyglotEntry& e : entries) {
    std::uint8_t b[kPolyglotEntryBytes];
    EncodePolyglotEntry(e, b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return out;
}

std::vector<PolyglotEntry> Decode(const std::string& bytes) {
  std::vector<PolyglotEntry> out;
  for (std::size_t i = 0; i + kPolyglotEntryBytes <= bytes.size(); i += kPolyglotEntryBytes) {
    out.push_back(DecodePolyglotEntry(reinterpret_cast<const std::uint8_t*>(bytes.data() + i)));
  }
  return out;
}

class PolyglotTest : public WalkFixture {
 protected:
  explicit PolyglotTest(std::int32_t capacity = 10000) : WalkFixture(capacity) {}

  PolyglotImportReport Import(const std::string& bytes) {
    WriteBytes(folder.File("in.bin"), bytes);
    before = s.view().analysis.text.size();
    return ImportPolyglotFile(s, folder.File("in.bin"));
  }
  std::string ReportText() const { return s.view().analysis.text.substr(before); }
  std::vector<PolyglotEntry> Export(PolyglotShares shares = PolyglotShares::kNormal,
                                    PolyglotExportResult* result = nullptr) {
    const std::string path = folder.File(shares == PolyglotShares::kNormal ? "out.bin" : "tournament.bin");
    const PolyglotExportResult r = ExportPolyglotFile(s, path, shares);
    if (result) *result = r;
    EXPECT_EQ(r.outcome, AnalysisOutcome::kFinished);
    return Decode(ReadBytes(path));
  }

  ScratchFolder folder;
  std::size_t before = 0;
};

TEST_F(PolyglotTest, ImportPlacesReachablePositionsWithScaledWeights) {
  const char* kItalian = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
  AddLine("e2e4");
  Entry("", "e2e4").weight = 9;
  Entry("", "e2e4").flags = kFlagFlag;
  s.run().SetUnsavedChanges(0);
  const PolyglotImportReport r = Import(Bytes({
      Pg("", "e2e4", 10), Pg("", "d2d4", 5),         // 255 and 127.5 -> 128
      Pg("e2e4", "e7e5", 3), Pg("e2e4", "c7c5", 0),  // 0: disabled by the book's author
      Pg("e2e4 e7e5", "g1f3", 1), Pg("e2e4 e7e5 g1f3", "b8c6", 1), Pg("e2e4 e7e5 g1f3 b8c6", "f1c4", 1),
      Pg("e2e4 e7e5 g1f3 b8c6 f1c4", "g8f6", 1), Pg(kItalian, "e1h1", 40000),
      Pg(kItalian, "d2d3", 300),  // castling as the king taking its rook
      Pg("c2c4", "e7e5", 7),      // 1.c4 is not in the book
  }));
  EXPECT_EQ(r.outcome, ImportOutcome::kDone);
  EXPECT_EQ(ReportText(),
            "Polyglot entries read: 11\nNew book entries: 9\nExisting entries kept: 1\nPositions placed: 7\n"
            "Positions not reachable from the start: 1 (1 entries)\n");
  EXPECT_EQ(Entry("", "e2e4").weight, 9);  // already in the book: kept as it was
  EXPECT_EQ(Entry("", "e2e4").flags, kFlagFlag);
  EXPECT_EQ(Entry("", "d2d4").weight, 128);
  EXPECT_EQ(Entry("e2e4", "e7e5").weight, 255);
  EXPECT_EQ(Entry("e2e4", "c7c5").weight, 0);
  EXPECT_EQ(Entry(kItalian, "e1g1").weight, 255);
  EXPECT_EQ(Entry(kItalian, "d2d3").weight, 2);  // 1.9 rounds to 2
  EXPECT_EQ(Entry(kItalian, "d2d3").value, kNoValue);
  EXPECT_FALSE(HasEntry("c2c4", "e7e5"));
  EXPECT_EQ(s.book().entryCount(), 10);
  EXPECT_EQ(s.unsavedChanges(), 9);
  EXPECT_TRUE(fe.messages.empty());
  // It ends at the start position, ready for the user, like the other imports.
  EXPECT_EQ(s.position(), PositionAfter(""));
  EXPECT_EQ(s.gameLine(), "");
  EXPECT_TRUE(s.displayUpdatesOn());
  EXPECT_FALSE(s.busy());
}

// After 1.c4 e5 and a queen's three-move round trip, Black is to move in the colour-mirrored
// image of the position after 1.e4 c5, which the book hashes alike: the entry the two positions'
// knight moves share is stored once, and is not counted as an entry the book already had.
TEST_F(PolyglotTest, ImportCountsOnlyEntriesTheBookHadBefore) {
  const char* kMirrored = "c2c4 e7e5 d1c2 g8f6 c2a4 f6g8 a4d1";
  std::vector<PolyglotEntry> entries = {Pg("", "e2e4", 1), Pg("e2e4", "c7c5", 1), Pg("e2e4 c7c5", "g1f3", 1),
                                        Pg(kMirrored, "g8f6", 1)};
  std::string line;
  for (const char* move : {"c2c4", "e7e5", "d1c2", "g8f6", "c2a4", "f6g8", "a4d1"}) {
    entries.push_back(Pg(line, move, 1));
    line += (line.empty() ? "" : " ") + std::string(move);
  }
  const PolyglotImportReport r = Import(Bytes(entries));
  EXPECT_EQ(r.outcome, ImportOutcome::kDone);
  EXPECT_EQ(r.positionsPlaced, 10);
  EXPECT_EQ(r.newEntries, 10);
  EXPECT_EQ(r.existingEntries, 0);
  EXPECT_EQ(s.book().entryCount(), 10);
  EXPECT_TRUE(HasEntry(kMirrored, "g8f6"));
  EXPECT_EQ(KeyAfter(kMirrored, "g8f6"), KeyAfter("e2e4 c7c5", "g1f3"));
}

TEST(PolyglotWeightTest, ScalingAndShares) {
  struct Case {
    std::uint16_t w, largest;
    int expected;
  };
  for (const Case& c : {Case{65535, 65535, 255}, Case{1, 65535, 1}, Case{0, 10, 0}, Case{1, 2, 128}, Case{3, 6, 128},
                        Case{1, 510, 1}, Case{3, 510, 2}, Case{5, 510, 2}, Case{0, 0, 0}}) {
    EXPECT_EQ(ScalePolyglotWeight(c.w, c.largest), c.expected) << c.w << " of " << c.largest;
  }
  EXPECT_EQ(PolyglotWeightOfShare(62.5), 6250);
  EXPECT_EQ(PolyglotWeightOfShare(33.333333), 3333);
  EXPECT_EQ(PolyglotWeightOfShare(100), 10000);
  EXPECT_EQ(PolyglotWeightOfShare(0.001), 1);  // a share, however small, is never "never play"
  EXPECT_EQ(PolyglotWeightOfShare(0), 0);
}

TEST_F(PolyglotTest, ImportSkipsBadEntriesAndCountsThem) {
  // In the start position: e2e5 is no move, e2e4 is repeated, a promotion code of 5 means
  // nothing; after 1.e4 f5 2.Qh5+ only moves that answer the check are legal.
  const char* kCheck = "e2e4 f7f5 d1h5";
  std::string bytes = Bytes({
      Pg("", "e2e4", 4),
      Pg("", "e2e5", 9),
      Pg("", "e2e4", 2),
      Pg("", "d2d4", 8, 5),
      Pg("e2e4", "f7f5", 1),
      Pg("e2e4 f7f5", "d1h5", 1),
      Pg(kCheck, "a7a6", 6),
      Pg(kCheck, "g7g6", 3),
  });
  bytes += std::string(9, '\x7f');  // a truncated last entry
  const PolyglotImportReport r = Import(bytes);
  EXPECT_EQ(r.outcome, ImportOutcome::kDone);
  EXPECT_EQ(ReportText(),
            "Polyglot entries read: 8\nNew book entries: 4\nExisting entries kept: 0\nPositions placed: 4\n"
            "Positions not reachable from the start: 0 (0 entries)\n"
            "Entries skipped, move not legal in its position: 2\n"
            "Entries skipped, promotion code out of range: 1\n"
            "Entries skipped, move repeated in its position: 1\n"
            "Truncated last entry ignored, bytes: 9\n");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(Entry("", "e2e4").weight, 255);      // the first of the repeated entries counts
  EXPECT_EQ(Entry(kCheck, "g7g6").weight, 255);  // the largest of the legal moves
  EXPECT_FALSE(HasEntry(kCheck, "a7a6"));
  EXPECT_FALSE(HasEntry("", "d2d4"));
  EXPECT_EQ(s.book().entryCount(), 4);
}

TEST_F(PolyglotTest, ImportRefusesUnreadableAndUnsortedFiles) {
  AddLine("g1f3");
  const std::vector<RawEntry> original = Snapshot(s.book());
  struct Case {
    const char* name;
    std::string bytes;
    bool write;
    const char* message;
  };
  const Case cases[] = {
      {"unsorted keys", Bytes({Pg("e2e4", "e7e5", 1), Pg("", "e2e4", 1)}, false), true, kUnsortedMessage},
      {"no such file", "", false, kCannotLoadMessage},
  };
  for (const Case& c : cases) {
    fe.messages.clear();
    std::filesystem::remove(folder.File("in.bin"));
    PolyglotImportReport r;
    if (c.write) {
      r = Import(c.bytes);
    } else {
      r = ImportPolyglotFile(s, folder.File("in.bin"));
    }
    EXPECT_EQ(r.outcome, ImportOutcome::kNoFile) << c.name;
    EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{c.message}) << c.name;
    EXPECT_EQ(Snapshot(s.book()), original) << c.name;
    EXPECT_FALSE(s.busy());
  }
  // An empty file is a book without positions.
  fe.messages.clear();
  EXPECT_EQ(Import("").outcome, ImportOutcome::kDone);
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_EQ(Snapshot(s.book()), original);
}

class SmallPolyglotTest : public PolyglotTest {
 protected:
  SmallPolyglotTest() : PolyglotTest(2) {}
};

TEST_F(SmallPolyglotTest, ImportStopsWhenTheBookIsFull) {
  const PolyglotImportReport r = Import(Bytes({Pg("", "e2e4", 1), Pg("e2e4", "e7e5", 1), Pg("e2e4 e7e5", "g1f3", 1)}));
  EXPECT_EQ(r.outcome, ImportOutcome::kStopped);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{kFullMessage});
  EXPECT_EQ(s.book().entryCount(), 2);
  EXPECT_FALSE(s.busy());
}

TEST_F(PolyglotTest, ExportWritesTheSharesOfTheMoveList) {
  AddLine("e2e4 e7e5");
  AddLine("d2d4");
  AddLine("g1f3");
  AddLine("b1c3 d7d5");
  Entry("", "e2e4").weight = 3;
  Entry("", "g1f3").weight = 0;                                 // disabled: left out, not followed
  Entry("", "b1c3").flags = kFlagNever | kFlagTournamentNever;  // no share at all
  const std::vector<PolyglotEntry> normal = Export();
  // Weight halves 3/4 and 1/4 of 50 %; value halves a third of 50 % each, the disabled move's
  // third included: e2e4 54.17 %, d2d4 29.17 %. After 1.e4 the only move has 100 %.
  const std::vector<PolyglotEntry> expected = {Pg("", "e2e4", 5417), Pg("", "d2d4", 2917), Pg("e2e4", "e7e5", 10000)};
  EXPECT_EQ(normal, expected);
  EXPECT_NE(s.view().analysis.text.find("Polyglot entries written: 3\nPositions: 2\n"), std::string::npos);

  // Tournament Never alone keeps the normal share only.
  Entry("", "b1c3").flags = kFlagTournamentNever;
  Entry("", "d2d4").flags = kFlagTournamentNever;
  const std::vector<PolyglotEntry> tournament = Export(PolyglotShares::kTournament);
  // Only e2e4 and the disabled g1f3 are tournament-eligible: 50 % + 25 %.
  EXPECT_EQ(tournament, (std::vector<PolyglotEntry>{Pg("", "e2e4", 7500), Pg("e2e4", "e7e5", 10000)}));
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(PolyglotTest, ExportSortsByKeyThenWeightAndLeavesIllegalMovesOut) {
  AddLine("e2e4 f7f5 d1h5 g7g6");
  // a7a6 ignores the check: the board refuses it, but a book from elsewhere may hold it, and an
  // engine must not get it.
  GoTo("e2e4 f7f5 d1h5");
  s.MakeMove(Move(SquareFromText("a7"), SquareFromText("a6"), 0), true);
  ToStart();
  AddLine("d2d4 d7d5");
  AddLine("c2c4 e7e5");
  AddLine("g1f3 d7d5");
  Entry("", "d2d4").weight = 5;
  Entry("", "c2c4").weight = 2;
  PolyglotExportResult r;
  const std::vector<PolyglotEntry> out = Export(PolyglotShares::kNormal, &r);
  EXPECT_EQ(r.illegalMoves, 1);
  EXPECT_EQ(r.entries, static_cast<std::int64_t>(out.size()));
  EXPECT_EQ(out.size(), 10u);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [](auto& a, auto& b) {
    return a.key < b.key || (a.key == b.key && a.weight > b.weight);
  }));
  const std::uint64_t check = PolyglotKey(PositionAfter("e2e4 f7f5 d1h5"));
  for (const PolyglotEntry& e : out) EXPECT_FALSE(e.key == check && e.move == PgMove("a7a6"));
  EXPECT_NE(s.view().analysis.text.find("Book moves left out, not legal in their position: 1\n"), std::string::npos);
}

TEST_F(PolyglotTest, ExportNeverReplacesAFileAndLeavesNoTemporaryFile) {
  AddLine("e2e4");
  WriteBytes(folder.File("out.bin"), "keep");
  const PolyglotExportResult r = ExportPolyglotFile(s, folder.File("out.bin"), PolyglotShares::kNormal);
  EXPECT_EQ(r.outcome, AnalysisOutcome::kRefused);
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"ERROR: File already existing!"});
  EXPECT_EQ(ReadBytes(folder.File("out.bin")), "keep");
  fe.messages.clear();
  const PolyglotExportResult bad = ExportPolyglotFile(s, folder.File("no/such/folder.bin"), PolyglotShares::kNormal);
  EXPECT_EQ(bad.outcome, AnalysisOutcome::kFailed);
  EXPECT_EQ(fe.MessageTexts(),
            std::vector<std::string>{"ERROR: Couldn't write file!\r\n" + folder.File("no/such/folder.bin") +
                                     ": No such file or directory"});
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
  EXPECT_FALSE(s.busy());
}

// The menu command offers a book name in the data folder and replaces a file only after a Yes.
TEST_F(PolyglotTest, ExportMenuReplacesAnExistingFileOnlyWhenTold) {
  SetHomeFolderOverride(folder.path().string());
  AddLine("e2e4");
  const std::string path = folder.File("book.bin");
  WriteBytes(path, "keep");
  fe.textAnswers = {path, std::nullopt};
  fe.answers = {Answer::kNo};
  ExportPolyglot(s, PolyglotShares::kNormal);
  ASSERT_FALSE(fe.prompts.empty());
  EXPECT_EQ(fe.prompts[0].defaultText, path);
  EXPECT_EQ(ReadBytes(path), "keep");

  fe.textAnswers = {path};
  fe.answers = {Answer::kYes};
  ExportPolyglot(s, PolyglotShares::kNormal);
  SetHomeFolderOverride("");
  EXPECT_EQ(Decode(ReadBytes(path)).size(), 1u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"book.bin"}) << "no temporary file is left";
}

TEST_F(PolyglotTest, ExportThenImportGivesBackTheMovesAndTheirOrder) {
  AddLine("e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
  AddLine("e2e4 c7c5 g1f3 d7d6");
  AddLine("d2d4 g8f6 c2c4 e7e6");
  AddLine("a2a4 b7b5 a4b5 a7a6 b5a6 c8b7 a6b7 b8c6 b7a8q");  // a promotion
  Entry("", "e2e4").weight = 4;
  Entry("e2e4", "c7c5").weight = 7;
  const std::vector<PolyglotEntry> first = Export();
  const std::string bytes = ReadBytes(folder.File("out.bin"));

  Session fresh(fe, 10000);
  fresh.ReadFen();
  const PolyglotImportReport r = ImportPolyglotFile(fresh, folder.File("out.bin"));
  EXPECT_EQ(r.outcome, ImportOutcome::kDone);
  EXPECT_EQ(r.positionsUnreachable, 0);
  EXPECT_EQ(r.newEntries, s.book().entryCount());
  EXPECT_EQ(fresh.book().entryCount(), s.book().entryCount());
  for (std::int32_t i = 0; i < s.book().entryCount(); ++i) EXPECT_GE(fresh.book().FindEntry(s.book()[i].Key()), 0);
  // The heaviest move of each position becomes 255: 1.e4 (share 50 %) over 1.d4 and 1.a4 (25 %).
  const std::int32_t e4 = fresh.book().FindEntry(KeyAfter("", "e2e4"));
  ASSERT_GE(e4, 0);
  EXPECT_EQ(fresh.book()[e4].weight, 255);
  EXPECT_GT(first.size(), 20u);
  EXPECT_TRUE(fe.messages.empty());
}

TEST_F(PolyglotTest, CancelStopsBothWalksKeepingWhatTheImportStored) {
  BuildBreadthFirstBook(s.run().writableBook(), 9000);  // within the fixture's capacity of 10,000
  ASSERT_EQ(s.book().entryCount(), 9000);
  ASSERT_GE(Export().size(), 9000u);  // twins by colour share entries: some are written twice

  // Export: stopped at its first event check; no file, no temporary file.
  fe.onProcessEvents = [this] { s.RequestCancel(); };
  const PolyglotExportResult stopped = ExportPolyglotFile(s, folder.File("stopped.bin"), PolyglotShares::kNormal);
  EXPECT_EQ(stopped.outcome, AnalysisOutcome::kInterrupted);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
  EXPECT_FALSE(s.busy());

  // Import: what was stored before the stop stays, and the run ends at the start position.
  Session fresh(fe, 20000);
  fresh.ReadFen();
  fe.onProcessEvents = [&fresh] { fresh.RequestCancel(); };
  const PolyglotImportReport r = ImportPolyglotFile(fresh, folder.File("out.bin"));
  EXPECT_EQ(r.outcome, ImportOutcome::kInterrupted);
  EXPECT_GT(fresh.book().entryCount(), 0);
  EXPECT_LT(fresh.book().entryCount(), 9000);
  EXPECT_EQ(fresh.book().entryCount(), r.newEntries);
  EXPECT_NE(fresh.view().analysis.text.find("Import cancelled!\n"), std::string::npos);
  EXPECT_EQ(fresh.position(), PositionAfter(""));
  EXPECT_FALSE(fresh.busy());
  EXPECT_TRUE(fe.messages.empty());
}

}  // namespace
}  // namespace vbm::walktest
