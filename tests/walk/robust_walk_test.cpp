// Walks from positions the rules would not allow: every analysis ends where it started and reaches
// every entry, and the export replays into the same book.
// The sanitizer build catches out-of-bounds access and undefined behaviour; the checks here catch
// wrong results and changes a refusal must not make. Fixed seeds make every run the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/run_analysis.h"
#include "import/binary_import.h"
#include "support/book_checks.h"
#include "support/random_input.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

// ---- Walks from odd positions --------------------------------------------------------------

class RobustOddWalkTest : public SessionFixture {
 protected:
  RobustOddWalkTest() : SessionFixture(20000), folder_(MakeUniqueTempFolder("vbm_oddwalk_")) {}
  ~RobustOddWalkTest() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // True when two moves of the current list share a book key, so that one entry stands for both
  // and the tree below the second one cannot be reached through it.
  bool KeysCollide() const {
    std::vector<std::uint64_t> keys;
    for (int k = 0; k < s.moveList().moveCount; ++k) {
      keys.push_back(
          KeyNumber(MakeEntryKey(s.currentHash(), vbm::ComputeMoveHash(s.position(), s.moveList()[k].word()))));
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  }

  fs::path folder_;
};

TEST_F(RobustOddWalkTest, WalksFromOddPositionsEndWhereTheyStartedAndReachEveryEntry) {
  Random r(1013);
  int clean = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string fen = FenOf(WildPosition(r));
    s.run().writableBook().Reset(s.book().capacity());
    // Entries made the way double clicks make them, along random lines from the position.
    bool collisions = false;
    for (int line = 0; line < 8; ++line) {
      SetUpFen(fen);
      for (int n = r.Int(1, 6); n > 0 && s.moveList().moveCount > 0; --n) {
        collisions = collisions || KeysCollide();
        s.PlayListMove(r.Int(0, s.moveList().moveCount - 1));
        s.GenerateMoves();
      }
    }
    SetUpFen(fen);
    const Position start = s.position();
    const Hash8 hash = s.currentHash();
    const std::int32_t entries = s.book().entryCount();

    AnalysisRequest request;
    const std::string exportPath = (folder_ / "tree.bin").string();
    AnalysisResult removal;
    for (AnalysisOperation op : {AnalysisOperation::kFindFlag, AnalysisOperation::kMiniMax,
                                 AnalysisOperation::kRemoveOrphans, AnalysisOperation::kExport}) {
      request.operation = op;
      request.exportPath = exportPath;
      const AnalysisResult result = ExecuteAnalysis(s, request);
      ASSERT_EQ(result.outcome, AnalysisOutcome::kFinished) << fen;
      if (op == AnalysisOperation::kRemoveOrphans) removal = result;
      EXPECT_EQ(s.position(), start) << fen << " operation " << static_cast<int>(op);
      EXPECT_EQ(s.currentHash(), hash);
      EXPECT_EQ(s.gameLine(), "");
      ASSERT_TRUE(BookIsSound(s));
    }
    EXPECT_EQ(s.book().entryCount(), entries - removal.orphansRemoved);
    if (!collisions) {
      ++clean;
      EXPECT_EQ(removal.orphansRemoved, 0) << fen;
      EXPECT_EQ(removal.visitedEntries, entries) << fen;
    }

    // The export replayed at the same position into an empty book gives the entries walked.
    ScriptedFrontEnd otherFe;
    Session other(otherFe, 20000);
    other.SetFenText(fen);
    other.ReadFen();
    EXPECT_EQ(ImportBinaryFile(other, exportPath), ImportOutcome::kDone) << fen;
    EXPECT_EQ(Snapshot(other.book()), Snapshot(s.book())) << fen;
    fs::remove(exportPath);
  }
  EXPECT_GT(clean, 25);
}

}  // namespace
}  // namespace vbm::test
