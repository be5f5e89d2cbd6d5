// Every run that changes the book is one step of the undo history: the imports, the PGN reading
// and merge, MiniMax, Remove Orphans and the engine audit. Undo puts the book back byte for byte;
// a book too large to copy is asked about before the run starts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/polyglot_export.h"
#include "support/walk_test_support.h"
#include "audit/engine_audit.h"
#include "core/session_guards.h"
#include "import/binary_import.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_merge.h"
#include "import/pgn/pgn_reader.h"
#include "import/polyglot_import.h"
#include "import/text_import.h"
#include "support/fake_engine.h"

namespace vbm::walktest {
namespace {

// The book's raw storage as a string, twelve bytes per entry, so that undo and redo can be
// compared byte for byte.
std::string Bytes(const Book& book) {
  return std::string(reinterpret_cast<const char*>(book.data()), static_cast<std::size_t>(book.entryCount()) * 12);
}

constexpr const char* kGames =
    "[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[White \"a\"]\n[Black \"b\"]\n[Result \"0-1\"]\n\n1. e4 c5 2. Nf3 d6 0-1\n";

class UndoableRunsTest : public WalkFixture {
 protected:
  void Base() {
    // Three lines that give six entries: e2e4, e7e5, g1f3, c7c5, d2d4 and d7d5.
    for (const char* line : {"e2e4 e7e5 g1f3", "e2e4 c7c5", "d2d4 d7d5"}) AddLine(line);
  }
  // An exported copy of the base book, and the book emptied.
  void ExportThenEmpty(bool polyglot) {
    Base();
    if (polyglot) {
      ExportPolyglotFile(s, folder.File("polyglot.bin"), PolyglotShares::kNormal);
    } else {
      AnalysisRequest request;
      request.operation = AnalysisOperation::kExport;
      request.exportPath = folder.File("book.bin");
      Execute(request);
    }
    // Empties the book while keeping its capacity, so the import under test starts from nothing
    // and must rebuild the entries from the exported file.
    s.run().writableBook().Reset(s.book().capacity());
    ToStart();
  }

  ScratchFolder folder;
  test::FakeEngines engines;
  PgnBuffer buffer;
};

TEST_F(UndoableRunsTest, EachRunIsOneStepThatUndoAndRedoRestoreExactly) {
  struct Case {
    const char* what;
    std::function<void()> setUp;  // not part of the step
    std::function<void()> run;
  };
  const Case cases[] = {
      {"text import", [this] { Base(); },
       [this] {
         WriteBytes(folder.File("lines.txt"), "e2e4 e7e6\nc2c4 e7e5\n");
         ImportAlgebraicFile(s, folder.File("lines.txt"));
       }},
      {"binary import", [this] { ExportThenEmpty(false); }, [this] { ImportBinaryFile(s, folder.File("book.bin")); }},
      {"Polyglot import", [this] { ExportThenEmpty(true); },
       [this] { ImportPolyglotFile(s, folder.File("polyglot.bin")); }},
      {"PGN reading", [this] { WriteBytes(folder.File("games.pgn"), kGames); },
       [this] { ReadPgnFile(s, buffer, folder.File("games.pgn"), PgnReadOptions{}); }},
      {"PGN merge",
       [this] {
         WriteBytes(folder.File("games.pgn"), kGames);
         ReadPgnFile(s, buffer, folder.File("games.pgn"), PgnReadOptions{});
       },
       [this] {
         PgnMergeOptions o;
         o.useWeights = true;
         MergePgnBuffer(s, buffer, o);
       }},
      {"MiniMax",
       [this] {
         Base();
         Entry("e2e4 e7e5", "g1f3").value = 30;
         Entry("e2e4", "c7c5").value = -10;
       },
       [this] { Execute(AnalysisOperation::kMiniMax); }},
      {"Remove Orphans",
       [this] {
         Base();
         // Three keys inserted directly, which no line from the start reaches, give Remove Orphans
         // something to delete.
         for (std::uint64_t k : {3u, 7u, 11u}) s.run().writableBook().Insert(test::KeyFromNumber(k), 0);
       },
       [this] { Execute(AnalysisOperation::kRemoveOrphans); }},
      {"engine audit", [this] { Base(); },
       [this] {
         AuditOptions o;
         // A fake UCI engine that answers every search with depth 3, a score of 25 and bestmove
         // a2a3.
         o.enginePath = engines.Uci("audit", "      echo 'info depth 3 score cp 25'; echo 'bestmove a2a3'");
         o.limit = SearchLimit{SearchLimit::Kind::kDepth, 3};
         o.timeout = std::chrono::milliseconds(3000);
         s.SetBookPath(folder.File("audit.cob"));
         RunEngineAudit(s, o);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty book at the start position, so what one case leaves behind
    // cannot affect the next.
    s.run().writableBook().Reset(s.book().capacity());
    ToStart();
    c.setUp();
    // Undo is switched on only after setUp, so the preparation is not recorded and the run alone
    // must form the single step.
    s.EnableUndo(true);
    const std::string before = Bytes(s.book());
    c.run();
    const std::string after = Bytes(s.book());
    // A run that left the bytes unchanged would make the undo and redo checks prove nothing, so
    // the case stops here.
    ASSERT_NE(after, before);
    EXPECT_EQ(s.undoHistory().stepCount(), 1u);
    ASSERT_TRUE(s.Undo());
    EXPECT_EQ(Bytes(s.book()), before);
    ASSERT_TRUE(s.Redo());
    EXPECT_EQ(Bytes(s.book()), after);
  }
  EXPECT_TRUE(fe.MessageTexts().empty()) << fe.MessageTexts().front();
}

TEST_F(UndoableRunsTest, ABookTooLargeToCopyIsAskedAboutBeforeTheRun) {
  Base();
  s.EnableUndo(true);
  GoTo("e2e4");
  s.SetWeightText("9");  // a step the run will make unreachable
  ToStart();
  s.SetUndoMemoryBound(12);  // room for one record, and the book has six
  WriteBytes(folder.File("lines.txt"), "c2c4 e7e5\n");
  const std::string before = Bytes(s.book());

  // Declining the question returns kNoFile before anything is written, and the earlier weight step
  // can still be undone.
  fe.answers = {Answer::kCancel};
  EXPECT_EQ(ImportAlgebraicFile(s, folder.File("lines.txt")), ImportOutcome::kNoFile);
  ASSERT_EQ(fe.MessageTexts(), std::vector<std::string>{kCannotUndoQuestion});
  EXPECT_EQ(Bytes(s.book()), before) << "declined: the run does not start";
  EXPECT_TRUE(s.canUndo());

  fe.answers = {Answer::kOk};
  // Accepting runs the import, which adds c2c4 and its reply e7e5 to the six entries for eight in
  // all, and clears the history, so neither this run nor the weight step before it can be undone.
  EXPECT_EQ(ImportAlgebraicFile(s, folder.File("lines.txt")), ImportOutcome::kDone);
  EXPECT_EQ(s.book().entryCount(), 8);
  EXPECT_FALSE(s.canUndo()) << "neither the run nor what came before it can be undone";
}

}  // namespace
}  // namespace vbm::walktest
