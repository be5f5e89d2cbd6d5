// A buffer with a memory limit: written out to runs whenever the limit is reached, it must give
// the statistics, the book and the merge that no limit gives, prune only when asked, and leave no
// file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scripted_front_end.h"
#include "core/session.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_merge_input.h"
#include "import/pgn/pgn_reader.h"
#include "import/pgn/pgn_spill.h"
#include "import/pgn/pgn_test_support.h"
#include "platform/file_lock.h"
#include "support/compressed_copies.h"

namespace vbm::walktest {
namespace {

// Games that share their openings, with Elo tags, results and evaluations that differ from game
// to game, so that positions are reached by one game and by many, and their sums add up across
// the runs.
std::string VariedGames(int count) {
  const char* const openings[] = {"1. e4 {+0.29/12} e5 {-0.13/10} 2. Nf3 {+0.57/14} Nc6 3. Bb5 {+0.31/15} a6",
                                  "1. d4 {+0.10/10} d5 {-0.02/9} 2. c4 {+0.29/11} e6 {0.15/9} 3. Nc3 Nf6",
                                  "1. e4 c5 {+0.40/11} 2. Nf3 d6 {-0.31/8} 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6"};
  const char* const tails[] = {"h3 h6", "a3 a6", "g3 g6", "b3 b6", "Kh1 Kh8"};
  const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
  std::string pgn;
  for (int i = 0; i < count; ++i) {
    std::string movetext = std::string(openings[i % 3]) + " ";
    // A tail of two to four moves picked by the game's number: later positions of one game only.
    for (int m = 0, n = i; m < 2 + i % 3; ++m, n /= 5) {
      movetext += std::to_string(10 + m) + ". " + tails[n % 5] + " {" + (n % 2 ? "-" : "+") + "0." +
                  std::to_string(10 + (i * 7 + m) % 89) + "/" + std::to_string(5 + (i + m) % 20) + "} ";
    }
    pgn += Game("[WhiteElo \"" + std::to_string(1800 + i % 600) + "\"]\n[BlackElo \"" +
                    std::to_string(2000 + (i * 13) % 500) + "\"]\n[Result \"" + results[i % 4] + "\"]",
                movetext + results[i % 4]);
  }
  return pgn;
}

std::vector<BookEntry> Entries(const Book& book) {
  return std::vector<BookEntry>(book.data(), book.data() + book.entryCount());
}
bool SameEntries(const std::vector<BookEntry>& a, const std::vector<BookEntry>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BookEntry)) == 0;
}

// Keeps the most the reading's progress reports said of the buffer and its runs.
class ProgressFrontEnd : public ScriptedFrontEnd {
 public:
  void ShowReadingProgress(const ReadingProgress& p) override {
    mostRuns = std::max(mostRuns, p.runs);
    mostBufferBytes = std::max(mostBufferBytes, p.bufferBytes);
    bufferLimit = p.bufferLimit;
  }
  std::int64_t mostRuns = 0;
  std::int64_t mostBufferBytes = 0;
  std::int64_t bufferLimit = 0;
};

class PgnSpillTest : public ::testing::Test {
 protected:
  struct Outcome {
    PgnReadReport report;  // games, new entries and filtered games summed over the files
    ProgressFrontEnd progress;
    std::vector<PgnPositionRecord> records;
    std::vector<BookEntry> book;
    std::vector<std::string> runPaths;  // the runs while they existed
  };
  // Reads the files (their bytes as given, compressed or not) in order into a fresh session and
  // buffer with the given limit (0: none).
  Outcome ReadAll(const std::vector<std::string>& pgns, std::size_t memory, const PgnReadOptions& options = {}) {
    Outcome out;
    Session session(out.progress, 100'000);
    PgnBuffer buffer;
    if (memory > 0) buffer.SetMemoryLimit(memory);
    for (std::size_t i = 0; i < pgns.size(); ++i) {
      const std::string path = folder.File("games" + std::to_string(i) + ".pgn");
      WriteBytes(path, pgns[i]);
      const PgnReadReport r = ReadPgnFile(session, buffer, path, options);
      out.report.games += r.games;
      out.report.newEntries += r.newEntries;
      out.report.filteredResult += r.filteredResult;
      out.report.filteredElo += r.filteredElo;
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.readError, "");
    }
    out.runPaths = buffer.runs().Paths();
    out.records = AllRecords(buffer);
    out.book = Entries(session.book());
    return out;
  }

  ScratchFolder folder;
};

TEST_F(PgnSpillTest, ATinyLimitWritesManyRunsAndGivesTheBufferAndBookOfNoLimit) {
  const std::vector<std::string> pgns = {VariedGames(700), VariedGames(300) + VariedGames(50)};
  PgnReadOptions maxPlies;
  maxPlies.maxPlies = 9;
  // The games' positions meet searches of many depths, in every order.
  PgnReadOptions deepest;
  deepest.deepestOnly = true;
  for (const PgnReadOptions& options : {PgnReadOptions{}, maxPlies, deepest}) {
    const Outcome whole = ReadAll(pgns, 0, options);
    EXPECT_TRUE(whole.runPaths.empty());
    // 4 KB holds a few dozen positions: a run every few games, and the runs merged into one
    // whenever they grow too many.
    const Outcome spilled = ReadAll(pgns, 4096, options);
    EXPECT_FALSE(spilled.runPaths.empty());
    EXPECT_EQ(spilled.report.games, whole.report.games);
    EXPECT_EQ(spilled.report.newEntries, whole.report.newEntries);
    EXPECT_EQ(spilled.records, whole.records);
    EXPECT_TRUE(SameEntries(spilled.book, whole.book));
    for (const std::string& path : spilled.runPaths) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path())) << "left behind: " << path;
    }
  }
}

// Compressed input and the game filters go through the same recording as a plain file: spilled
// from a compressed file, the statistics, the book and the filters' counts are those of the plain
// file read in memory; the progress reports show the buffer against its limit and the runs.
TEST_F(PgnSpillTest, CompressedFilesWithFiltersSpillToTheResultsOfThePlainFileInMemory) {
  const std::string pgn = VariedGames(900);
  PgnReadOptions filters;
  filters.minElo = 2000;  // White's Elo runs from 1800 to 2399
  filters.skipUnknownResults = true;
  const Outcome whole = ReadAll({pgn}, 0, filters);
  EXPECT_GT(whole.report.filteredResult, 0);
  EXPECT_GT(whole.report.filteredElo, 0);
  EXPECT_EQ(whole.progress.mostRuns, 0);
  for (const Compression format : test::kCompressedFormats) {
    SCOPED_TRACE(CompressionName(format));
    const Outcome spilled = ReadAll({test::Compress(format, pgn)}, 4096, filters);
    EXPECT_FALSE(spilled.runPaths.empty());
    EXPECT_EQ(spilled.report.games, whole.report.games);
    EXPECT_EQ(spilled.report.filteredResult, whole.report.filteredResult);
    EXPECT_EQ(spilled.report.filteredElo, whole.report.filteredElo);
    EXPECT_EQ(spilled.report.newEntries, whole.report.newEntries);
    EXPECT_EQ(spilled.records, whole.records);
    EXPECT_TRUE(SameEntries(spilled.book, whole.book));
    EXPECT_EQ(spilled.progress.bufferLimit, 4096);
    EXPECT_GT(spilled.progress.mostBufferBytes, 0);
    EXPECT_GE(spilled.progress.mostRuns, 1);
  }
}

TEST_F(PgnSpillTest, TheMergeFromRunsGivesTheBookOfTheMergeFromMemory) {
  const std::string pgn = VariedGames(400);
  PgnMergeOptions weightsAndValues;
  weightsAndValues.useWeights = true;
  weightsAndValues.weightMode = PgnWeightMode::kEloPerformance;
  weightsAndValues.useValues = true;
  weightsAndValues.valueRelevance = 30;
  PgnMergeOptions minimum;
  minimum.minOccurrence = 3;
  minimum.useWeights = true;
  minimum.setFlags = true;
  minimum.chosenFlags = kFlagFlag;
  for (const PgnMergeOptions& merge : {PgnMergeOptions{}, weightsAndValues, minimum}) {
    std::vector<BookEntry> books[2];
    std::int64_t positions[2] = {0, 0};
    for (const std::size_t memory : {std::size_t{0}, std::size_t{4096}}) {
      ScriptedFrontEnd fe;
      Session session(fe, 100'000);
      session.ReadFen();
      PgnBuffer buffer;
      if (memory > 0) buffer.SetMemoryLimit(memory);
      WriteBytes(folder.File("g.pgn"), pgn);
      ASSERT_EQ(ReadPgnFile(session, buffer, folder.File("g.pgn"), {}).error, "");
      EXPECT_EQ(buffer.spilled(), memory > 0);
      const PgnMergeReport r = MergePgnBuffer(session, buffer, merge);
      EXPECT_TRUE(r.ran);
      EXPECT_EQ(session.view().analysis.text.find("LeafNodeCount"), session.view().analysis.text.rfind("LeafNodeCount"))
          << "one walk reported";
      books[memory > 0] = Entries(session.book());
      positions[memory > 0] = r.positions;
    }
    EXPECT_TRUE(SameEntries(books[0], books[1]));
    EXPECT_EQ(positions[0], positions[1]);
  }
}

TEST_F(PgnSpillTest, PruneDropsPositionsOfFewGamesOnlyWhenTheBufferIsWrittenOut) {
  const std::string pgn = VariedGames(300);
  PgnReadOptions prune;
  prune.prune = 2;
  const Outcome inMemory = ReadAll({pgn}, 0, prune);
  const Outcome whole = ReadAll({pgn}, 0);
  EXPECT_EQ(inMemory.records, whole.records) << "nothing was written out, nothing pruned";
  const Outcome pruned = ReadAll({pgn}, 4096, prune);
  EXPECT_LT(pruned.records.size(), whole.records.size());
  EXPECT_LT(pruned.book.size(), whole.book.size());
  // What is kept was seen in at least two games before some writing out, so it is in the full
  // statistics, with at least as many games there.
  for (const PgnPositionRecord& r : pruned.records) {
    const auto it = std::find_if(whole.records.begin(), whole.records.end(),
                                 [&](const PgnPositionRecord& w) { return w.key == r.key; });
    ASSERT_NE(it, whole.records.end());
    EXPECT_GE(it->games(), r.games());
    EXPECT_GE(it->games(), 2);
  }
}

// The merge keeps either the positions its first walk asks for or, when they fit in memory, every
// position of the runs: both answer every lookup alike.
TEST_F(PgnSpillTest, GatheringEveryPositionOfTheRunsAnswersAsGatheringTheWantedOnes) {
  const std::string pgn = VariedGames(400);
  const std::vector<PgnPositionRecord> records = ReadAll({pgn}, 0).records;
  ScriptedFrontEnd fe;
  Session session(fe, 100'000);
  PgnBuffer buffer;
  buffer.SetMemoryLimit(4096);
  WriteBytes(folder.File("g.pgn"), pgn);
  ASSERT_EQ(ReadPgnFile(session, buffer, folder.File("g.pgn"), {}).error, "");
  std::string error;
  ASSERT_TRUE(SpillRest(buffer, error)) << error;
  PgnMergeOptions options;
  options.useWeights = true;
  options.weightMode = PgnWeightMode::kEloPerformance;
  options.useValues = true;
  options.minOccurrence = 2;
  std::vector<std::uint64_t> keys;
  for (const PgnPositionRecord& r : records) keys.push_back(KeyNumber(r.key.data()));
  const std::vector<std::uint64_t> absent = {0, 1, ~std::uint64_t{0}, keys[0] + 1};
  GatheredInputs all(options);
  ASSERT_TRUE(all.GatherAll(buffer, 0, error)) << error;
  GatheredInputs wanted(options);
  std::vector<std::uint64_t> asked = keys;
  asked.insert(asked.end(), absent.begin(), absent.end());
  ASSERT_TRUE(wanted.Gather(buffer, asked, error)) << error;
  EXPECT_EQ(all.positions(), static_cast<std::int64_t>(records.size()));
  EXPECT_EQ(wanted.positions(), all.positions());
  for (const std::uint64_t k : asked) {
    const EntryKey bytes = EntryKeyOfNumber(k);
    Hash8 key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    const std::optional<MergeInput> a = all.Find(key);
    const std::optional<MergeInput> w = wanted.Find(key);
    ASSERT_EQ(a.has_value(), w.has_value());
    EXPECT_EQ(a.has_value(), std::find(absent.begin(), absent.end(), k) == absent.end());
    if (!a) continue;
    EXPECT_EQ(a->games, w->games);
    EXPECT_EQ(a->rawWeights, w->rawWeights);
    EXPECT_EQ(a->hasAverage, w->hasAverage);
    EXPECT_EQ(a->average, w->average);
  }
}

TEST_F(PgnSpillTest, RunsGoWithTheBufferAfterACancelAndAFailedRunEmptiesIt) {
  ScriptedFrontEnd fe;
  Session session(fe, 100'000);
  WriteBytes(folder.File("g.pgn"), VariedGames(5000));
  std::string runFolder;
  {
    PgnBuffer buffer;
    buffer.SetMemoryLimit(4096);
    fe.onProcessEvents = [&] {
      if (buffer.spilled()) session.RequestCancel();
    };
    const PgnReadReport r = ReadPgnFile(session, buffer, folder.File("g.pgn"), {});
    fe.onProcessEvents = nullptr;
    EXPECT_TRUE(r.cancelled);
    ASSERT_TRUE(buffer.spilled());
    runFolder = std::filesystem::path(buffer.runs().Paths().front()).parent_path().string();
    EXPECT_TRUE(std::filesystem::exists(runFolder));
    EXPECT_EQ(r.newEntries, session.book().entryCount()) << "what was read went into the book";
  }
  EXPECT_FALSE(std::filesystem::exists(runFolder)) << "removed with the buffer";

  // No temporary folder to write to: the reading stops with the reason, the buffer is emptied
  // and the book keeps what it had.
  const std::vector<BookEntry> before = Entries(session.book());
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string saved = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", folder.File("missing/folder").c_str(), 1);
  PgnBuffer buffer;
  buffer.SetMemoryLimit(4096);
  WriteBytes(folder.File("h.pgn"), VariedGames(200) + Game("", "1. a4 h5 2. a5 h4"));
  const PgnReadReport r = ReadPgnFile(session, buffer, folder.File("h.pgn"), {});
  if (oldTmp) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_FALSE(r.error.empty());
  ASSERT_FALSE(fe.MessageTexts().empty());
  EXPECT_EQ(fe.MessageTexts().back(), r.error);
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(buffer.spilled());
  EXPECT_TRUE(SameEntries(Entries(session.book()), before));
}

// A reading killed with its runs on disk leaves its folder; the next one to write a run removes
// the reading folders whose lock is free, and no other. A folder whose lock is held belongs to a
// live reading, even when no process of its id is seen here (another container's).
TEST_F(PgnSpillTest, FoldersOfKilledReadingsAreRemovedByTheNext) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);  // its process id now names no process
  const std::filesystem::path tmp = folder.path() / "tmp";
  const std::filesystem::path dead = tmp / ("vbm-pgn-" + std::to_string(child) + "-0");
  const std::filesystem::path killed = tmp / "vbm-pgn-q7Rx2a";  // as this version names them
  const std::filesystem::path unseen = tmp / ("vbm-pgn-" + std::to_string(child) + "-1");
  const std::filesystem::path other = tmp / "vbm-pgn-notes";
  for (const auto& dir : {dead, killed, unseen, other}) {
    std::filesystem::create_directories(dir);
    WriteBytes(dir / "run-0.part", "x");
  }
  FileLock live;
  ASSERT_EQ(live.TryLock(unseen.string()), LockOutcome::kLocked);
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string saved = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const Outcome spilled = ReadAll({VariedGames(50)}, 4096);
  if (oldTmp) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_FALSE(spilled.runPaths.empty());
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(unseen / "run-0.part"));
  EXPECT_TRUE(std::filesystem::exists(other / "run-0.part"));
}

}  // namespace
}  // namespace vbm::walktest
