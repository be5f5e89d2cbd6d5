// Imports cancelled at an event check: they stop there, keep what they imported and end at the
// standard start position, ready for the next run.
#include <gtest/gtest.h>

#include <string>

#include "support/walk_test_support.h"
#include "import/binary_import.h"
#include "import/text_import.h"

namespace vbm::walktest {
namespace {

constexpr const char* kFirstMoves[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                       "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

class ImportCancelTest : public WalkFixture {
 protected:
  // Asks for a cancel at the n-th event check of the run.
  void CancelAtCheck(int n) {
    fe.onProcessEvents = [this, n] {
      if (++checks_ == n) s.RequestCancel();
    };
  }
  void ExpectEndedCleanly() {
    EXPECT_EQ(s.position(), PositionAfter(""));
    EXPECT_EQ(s.gameLine(), "");
    EXPECT_FALSE(s.busy());
    EXPECT_FALSE(s.cancellable());
    EXPECT_FALSE(s.cancelRequested());
    EXPECT_FALSE(s.book().inBatch());
  }

  ScratchFolder folder;
  int checks_ = 0;
};

TEST_F(ImportCancelTest, TextImportStopsBetweenLines) {
  std::string text;
  for (const char* m : kFirstMoves) text += std::string(m) + "\n";
  WriteBytes(folder.File("lines.txt"), text);
  CancelAtCheck(2);  // the checks come after lines 0 and 10
  EXPECT_EQ(ImportAlgebraicFile(s, folder.File("lines.txt")), ImportOutcome::kInterrupted);
  EXPECT_EQ(s.book().entryCount(), 11);
  ExpectEndedCleanly();

  fe.onProcessEvents = nullptr;
  EXPECT_EQ(ImportAlgebraicFile(s, folder.File("lines.txt")), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 20);
}

TEST_F(ImportCancelTest, BinaryImportStopsAtItsProgressCheck) {
  std::string bytes;
  for (int i = 0; i < 600; ++i) {
    const std::string m = kFirstMoves[i % 20];
    bytes += Record(MoveWord(SquareFromText(m.substr(0, 2)), SquareFromText(m.substr(2, 2)), 0), 0, 0, 1) + Record(0);
  }
  WriteBytes(folder.File("tree.bin"), bytes + Record(0));
  CancelAtCheck(1);  // before the first record
  EXPECT_EQ(ImportBinaryFile(s, folder.File("tree.bin")), ImportOutcome::kInterrupted);
  EXPECT_EQ(s.book().entryCount(), 0);
  EXPECT_EQ(s.view().analysis.text, "0 / 1201\nImport cancelled!");
  ExpectEndedCleanly();

  fe.onProcessEvents = nullptr;
  EXPECT_EQ(ImportBinaryFile(s, folder.File("tree.bin")), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 20);
}

}  // namespace
}  // namespace vbm::walktest
