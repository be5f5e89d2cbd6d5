// booktool and the book's data: a file that is no book is not rewritten without --force, an
// emptied book is saved as an empty file, and duplicate keys are dropped with a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "booktool_runner.h"

namespace vbm::testing {
namespace {

// At 78 bytes the notes hold six whole 12-byte records and 6 bytes over, so the size check calls
// them no book while the reading commands still count six entries.
const std::string kNotes = "These are my notes about the opening book, seventy-eight bytes long.........\r\n";

// Members are initialised in declaration order, so `folder` exists before the two paths inside it
// are made; each test gets a fresh folder.
class BooktoolDataSafety : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string notes = folder.File("notes.txt");
  const std::string lines = folder.File("lines.txt");
};

TEST_F(BooktoolDataSafety, CommandsThatSaveRefuseAFileThatIsNoBookUnlessForced) {
  ASSERT_EQ(kNotes.size(), 78u);
  WriteFile(lines, "e2e4 e7e5\n");
  // A 12-byte file, a size import-binary accepts, so only the target book's size can cause the
  // refusal.
  WriteFile(folder.File("export.bin"), std::string(12, '\0'));
  const std::string refusal = "booktool: " + notes +
                              " does not look like a book file (its size is not a multiple of 12 bytes); it was "
                              "left untouched. Give --force to rewrite it as a book.\n";
  const std::vector<std::vector<std::string>> saving = {
      {"import-text", notes, lines},     {"import-binary", notes, folder.File("export.bin")},
      {"play", notes, "--line", "e2e4"}, {"analyse", notes, "remove-orphans"},
      {"analyse", notes, "minimax"},
  };
  for (const auto& args : saving) {
    // The third argument tells the two analyse commands apart in a failure message.
    SCOPED_TRACE(args[0] + " " + args[2]);
    // The notes are written again before each command, so each refusal is checked against the same
    // untouched 78 bytes.
    WriteFile(notes, kNotes);
    const RunResult r = RunBooktool(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(ReadFile(notes), kNotes);
  }

  // Reading commands and a non-saving analysis read it as before.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"stats", notes}, {"dump", notes}, {"list", notes}, {"analyse", notes, "find-flag"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = RunBooktool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(notes), kNotes);
  }
  // Still six entries and nothing unsaved after every reader ran, so none of them rewrote the
  // notes.
  EXPECT_EQ(RunBooktool({"stats", notes}).out, "Entries: 6\nUnsaved: false\n");

  const RunResult forced = RunBooktool({"import-text", notes, lines, "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // After --force the file is rewritten to a whole number of records, and stats then counts 8
  // entries against 6 before.
  EXPECT_EQ(ReadFile(notes).size() % 12, 0u);
  EXPECT_EQ(RunBooktool({"stats", notes}).out, "Entries: 8\nUnsaved: false\n");
}

TEST_F(BooktoolDataSafety, RemovingEveryEntryWritesAnEmptyBook) {
  const std::string book = folder.File("book.cob");
  // Entries of a position no line from the start reaches.
  WriteFile(book, RecordBytes({Record{KeyOf("8/8/8/8/8/8/8/K6k w - - 0 1", "a1b1")}}));
  const RunResult r = RunBooktool({"analyse", book, "remove-orphans"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A book left with no entries is saved as a zero-byte file, not deleted, and stats then reads it
  // as 0 entries.
  EXPECT_EQ(ReadFile(book), "");
  EXPECT_EQ(RunBooktool({"stats", book}).out, "Entries: 0\nUnsaved: false\n");
}

TEST_F(BooktoolDataSafety, DuplicateKeysAreDroppedWithANote) {
  const std::string book = folder.File("joined.cob");
  const EntryKey e4 = KeyOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4");
  // Two records share one key, 24 bytes on disk; only the first, ending in 0 5, should survive
  // loading.
  WriteFile(book, RecordBytes({Record{e4, kNoValue, 0, 5}, Record{e4, kNoValue, 4, 9}}));
  const RunResult stats = RunBooktool({"stats", book});
  EXPECT_EQ(stats.exitCode, 0);
  EXPECT_EQ(stats.out, "Entries: 1\nUnsaved: true\n");
  EXPECT_EQ(stats.err, "booktool: " + book +
                           ": The book file held 1 entry whose move was already in it. Only the first of each was "
                           "kept; save to write the book without them.\n");
  const RunResult dump = RunBooktool({"dump", book});
  EXPECT_NE(dump.out.find(" -32768 0 5\n"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find(" 4 9\n"), std::string::npos) << dump.out;
  // Loading drops the duplicate only in memory; the file keeps both records until a command saves.
  EXPECT_EQ(ReadFile(book).size(), 24u) << "reading does not write";

  // A command that saves writes the book clean.
  ASSERT_EQ(RunBooktool({"play", book, "--line", "e2e4"}).exitCode, 0);
  // Playing e2e4 adds no entry because the key already exists, so the save writes the single kept
  // record.
  EXPECT_EQ(ReadFile(book).size(), 12u);
}

}  // namespace
}  // namespace vbm::testing
