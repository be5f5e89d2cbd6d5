// What must never happen to a user's data: a file that is no book rewritten unasked, unsaved work
// lost by a stray Enter or by a refused FEN, an edit undone by the next click, deleted entries
// coming back, duplicate keys kept, leftovers of interrupted saves piling up, a book given away
// to whoever saved it, and failures reported without their reason.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/run_analysis.h"
#include "book/book_file.h"
#include "core/settings.h"
#include "platform/file_lock.h"
#include "core/startup.h"
#include "import/binary_import.h"
#include "import/text_import.h"
#include "support/session_fixture.h"
#include "support/temp_folder.h"

namespace vbm::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExitQuestion = "Unsaved changes, do you really want to exit?";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Records of the keys in key order, each with the given weight.
std::vector<BookEntry> SortedRecordsOf(std::vector<EntryKey> keys, std::uint8_t weight) {
  std::sort(keys.begin(), keys.end(), [](const EntryKey& a, const EntryKey& b) { return KeyNumber(a) < KeyNumber(b); });
  std::vector<BookEntry> records;
  for (const EntryKey& k : keys) {
    BookEntry e{};
    std::memcpy(e.key, k.data(), 8);
    e.value = kNoValue;
    e.weight = weight;
    records.push_back(e);
  }
  return records;
}

// The id of a process that has ended: a child that exits at once, reaped.
pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class DataSafetyTest : public SessionFixture {
 protected:
  DataSafetyTest() {
    dir_ = MakeUniqueTempFolder("vbm-safety-");
    SetHomeFolderOverride((dir_ / "home").string());
  }
  ~DataSafetyTest() override {
    SetHomeFolderOverride("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A session started on the book at `path`, as the start window's Open leaves it.
  bool StartOn(const fs::path& path) {
    s.SetStartPath(path.string());
    return starter_.Open(s);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != "home") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  Starter starter_;
};

// 1. A file whose size is no whole number of records is not opened unasked.
TEST_F(DataSafetyTest, OpeningAFileThatIsNoBookAsksFirstAndCancelIsTheDefault) {
  const fs::path notes = dir_ / "notes.txt";
  const std::string text = "These are my notes about the opening book, seventy-eight bytes long.........\r\n";
  ASSERT_EQ(text.size(), 78u);
  WriteAll(notes, text);

  // Nobody answers: the box's default button decides.
  EXPECT_FALSE(StartOn(notes));
  ASSERT_EQ(fe.MessageTexts(),
            std::vector<std::string>{
                notes.string() +
                " does not look like a book file (its size is not a multiple of 12 bytes). Open it anyway? Saving will "
                "rewrite it as a book."});
  EXPECT_NE(s.bookPath(), notes.string());
  EXPECT_EQ(ReadAll(notes), text);

  // OK opens it as it is read anyway: 6 records, the last 6 bytes ignored.
  fe.answers = {Answer::kOk};
  ASSERT_TRUE(StartOn(notes));
  EXPECT_EQ(s.book().entryCount(), 6);
  EXPECT_EQ(ReadAll(notes), text);

  // A book of whole records opens without a question.
  fe.messages.clear();
  WriteAll(dir_ / "book.cob", text.substr(0, 72));
  ASSERT_TRUE(StartOn(dir_ / "book.cob"));
  EXPECT_TRUE(fe.messages.empty());
}

// 2. The exit question: Cancel by default, Discard leaves unsaved, Save saves and leaves.
TEST_F(DataSafetyTest, ExitQuestionDefaultsToCancelAndOffersSave) {
  const fs::path book = dir_ / "book.cob";
  WriteAll(book, "");
  ASSERT_TRUE(StartOn(book));
  EXPECT_TRUE(s.MayLeave()) << "nothing to lose: no question";
  EXPECT_TRUE(fe.messages.empty());

  Drag(Sq("e2"), Sq("e4"));
  EXPECT_FALSE(s.MayLeave());  // the default answer
  ASSERT_EQ(fe.MessageTexts(), std::vector<std::string>{kExitQuestion});
  EXPECT_EQ(fe.messages[0].buttons, Buttons::kSaveDiscardCancel);

  fe.answers = {Answer::kDiscard};
  EXPECT_TRUE(s.MayLeave());
  EXPECT_EQ(fs::file_size(book), 0u) << "Discard leaves without saving";

  fe.answers = {Answer::kSave};
  EXPECT_TRUE(s.MayLeave());
  EXPECT_EQ(fs::file_size(book), 12u);
  EXPECT_EQ(s.unsavedChanges(), 0);
}

TEST_F(DataSafetyTest, ExitQuestionStaysWhenTheSaveFails) {
  fs::create_directory(dir_ / "folder.cob");
  s.SetBookPath((dir_ / "folder.cob").string());  // the rename over a folder fails, even for root
  Drag(Sq("d2"), Sq("d4"));
  fe.answers = {Answer::kSave};
  EXPECT_FALSE(s.MayLeave());
  ASSERT_EQ(fe.messages.size(), 2u);
  EXPECT_EQ(fe.messages[1].text.rfind("Couldn't save the book file: " + s.bookPath() + "\r\n", 0), 0u)
      << fe.messages[1].text;
  EXPECT_EQ(s.unsavedChanges(), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"folder.cob"}) << "no temporary file left";
}

// 3. After an EditMove command the editor shows the entry as it is now, so its next click keeps
// what the command did.
TEST_F(DataSafetyTest, EditorClickAfterAnEditMoveCommandKeepsTheCommandsChange) {
  Apply("e2e4 e7e5");
  ASSERT_TRUE(Select("g1f3"));
  s.EditMoveCommand(EditMoveAction::kPriority);
  const std::int32_t entry = EntryOfMove(s, Sq("g1"), Sq("f3"));
  ASSERT_EQ(s.currentEntry(), entry);
  EXPECT_TRUE(s.view().editor.boxes[kBoxPriority]);
  s.SetFlagBox(kBoxFlag, true);
  EXPECT_EQ(s.book()[entry].flags, kFlagPriority | kFlagFlag);

  ASSERT_TRUE(Select("g1f3"));
  s.EditMoveCommand(EditMoveAction::kWeightTimes2);
  EXPECT_EQ(s.book()[entry].weight, 2);
  EXPECT_EQ(s.view().editor.weightText, "2");
  s.SetComment(1);
  EXPECT_EQ(s.book()[entry].weight, 2);
  EXPECT_EQ(s.book()[entry].flags, kFlagPriority | kFlagFlag | 32);
}

// 4. A book emptied by the user is saved as an empty file; the entries stay gone.
TEST_F(DataSafetyTest, AnEmptiedBookIsSavedAsAnEmptyFile) {
  const fs::path book = dir_ / "book.cob";
  WriteAll(book, "");
  ASSERT_TRUE(StartOn(book));
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(s.SaveBook());
  ASSERT_EQ(fs::file_size(book), 12u);

  SetUpFen(kStartFen);
  ASSERT_TRUE(Select("e2e4"));
  s.EditMoveCommand(EditMoveAction::kDelete);
  ASSERT_EQ(s.book().entryCount(), 0);
  ASSERT_TRUE(s.SaveBook());
  EXPECT_EQ(fs::file_size(book), 0u);
  EXPECT_EQ(s.unsavedChanges(), 0);
  ASSERT_TRUE(s.LoadBook());
  EXPECT_EQ(s.book().entryCount(), 0);
}

// 5. A refused FEN leaves the game line, the position and the editor as they were.
TEST_F(DataSafetyTest, RefusedFenKeepsTheGameLineAndTheEditor) {
  Apply("e2e4 e7e5 g1f3");
  const Position before = s.position();
  const std::int32_t current = s.currentEntry();
  ASSERT_GE(current, 0);
  s.SetFenText("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1");
  s.ReadFenClicked();
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Wrong Fen!"});
  EXPECT_EQ(s.gameLine(), "e2e4 e7e5 g1f3");
  EXPECT_EQ(s.view().main.gameText, "e2e4 e7e5 g1f3");
  EXPECT_EQ(s.position(), before);
  EXPECT_EQ(s.currentEntry(), current);
  EXPECT_TRUE(s.view().editor.enabled);
  s.SetFlagBox(kBoxFlag, true);  // the editor still writes to the entry of the last move
  EXPECT_EQ(s.book()[current].flags, kFlagFlag);
}

// 6. Equal keys are collapsed on load to the first record in file order; the user is told and
// the next save writes the book clean.
TEST_F(DataSafetyTest, DuplicateKeysAreDroppedOnLoadAndTheBookCountsAsChanged) {
  const EntryKey e4 = KeyOf(s.position(), Sq("e2"), Sq("e4"));
  const EntryKey d4 = KeyOf(s.position(), Sq("d2"), Sq("d4"));
  const EntryKey c4 = KeyOf(s.position(), Sq("c2"), Sq("c4"));
  const std::vector<BookEntry> sortedPart = SortedRecordsOf({e4, d4, c4}, 10);
  // Two books joined with cat: the second repeats two keys with other fields, out of order.
  std::vector<BookEntry> joined = sortedPart;
  for (std::size_t i = 0; i < 2; ++i) {
    BookEntry copy = sortedPart[1 - i];
    copy.weight = 99;
    copy.flags = kFlagNever;
    joined.push_back(copy);
  }
  const fs::path book = dir_ / "joined.cob";
  WriteAll(book, std::string(reinterpret_cast<const char*>(joined.data()), joined.size() * sizeof(BookEntry)));

  ASSERT_TRUE(StartOn(book));
  EXPECT_EQ(
      fe.MessageTexts(),
      std::vector<std::string>{
          "The book file held 2 entries whose move was already in it. Only the first of each was kept; save to write "
          "the book without them."});
  ASSERT_EQ(s.book().entryCount(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(s.book()[i].weight, 10) << "the first record of each key is kept";
  EXPECT_GT(s.unsavedChanges(), 0);

  // Deleting the move removes it for good.
  ASSERT_TRUE(Select("e2e4"));
  s.EditMoveCommand(EditMoveAction::kDelete);
  EXPECT_GT(LineOfMove(s, "e2e4"), SeparatorLine(s));
  ASSERT_TRUE(s.SaveBook());
  EXPECT_EQ(fs::file_size(book), 24u);
  ASSERT_TRUE(s.LoadBook());
  EXPECT_EQ(s.book().FindEntry(e4), -1);
  EXPECT_EQ(s.loadedDuplicates(), 0);
  EXPECT_EQ(s.unsavedChanges(), 0);
}

// 7. Temporary files of a save carry the book's name and are locked while the save writes them;
// those whose lock is free are removed at the next load or save, whatever process id their name
// holds, and nothing else is. A locked one belongs to a save under way, also when its writer is
// not seen here (another container sharing the folder).
TEST_F(DataSafetyTest, LeftoversOfInterruptedSavesAreRemovedAtTheNextLoadAndSave) {
  const fs::path book = dir_ / "book.cob";
  WriteAll(book, "");
  const std::string ended = std::to_string(EndedProcessId());
  const std::string running = std::to_string(::getppid());
  const std::string stale1 = "book.cob.save-" + ended + "-1234.tmp";
  const std::string stale2 = "book.cob.save-" + ended + "-99.tmp";
  const std::string staleOfLiving = "book.cob.save-" + running + "-8.tmp";
  const std::string live = "book.cob.save-" + ended + "-7.tmp";
  const std::vector<std::string> others = {"other.cob.save-" + ended + "-1.tmp", "book.cob.bak",
                                           "book.cob.save-x-1.tmp", "book.cob.save-" + ended + "-1.tmp.keep"};
  for (const std::string& name : others) WriteAll(dir_ / name, "x");
  WriteAll(dir_ / stale1, std::string(120, 'x'));
  WriteAll(dir_ / staleOfLiving, std::string(120, 'x'));
  WriteAll(dir_ / live, std::string(120, 'x'));
  FileLock saving;
  ASSERT_EQ(saving.TryLock((dir_ / live).string()), LockOutcome::kLocked);

  ASSERT_TRUE(StartOn(book));
  std::vector<std::string> expected = others;
  expected.push_back("book.cob");
  expected.push_back(live);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);

  WriteAll(dir_ / stale2, std::string(120, 'x'));
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(s.SaveBook());
  EXPECT_EQ(Names(), expected);
  EXPECT_EQ(fs::file_size(book), 12u);
}

// 8. A save keeps the book's owner and group (where the saver may set them) and its bits.
TEST_F(DataSafetyTest, SaveKeepsTheOwnerTheGroupAndThePermissionBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const fs::path book = dir_ / "book.cob";
  WriteAll(book, "");
  ASSERT_EQ(::chown(book.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(book.c_str(), 0640), 0);
  ASSERT_TRUE(StartOn(book));
  Drag(Sq("e2"), Sq("e4"));
  ASSERT_TRUE(s.SaveBook());
  struct stat info {};
  ASSERT_EQ(::stat(book.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 12);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// 9. Failures carry the system's reason on a second line; the first line is the usual text.
TEST_F(DataSafetyTest, ReadAndWriteErrorsTellTheirReason) {
  fs::create_directory(dir_ / "folder");
  EXPECT_EQ(ImportAlgebraicFile(s, (dir_ / "folder").string()), ImportOutcome::kNoFile);
  EXPECT_EQ(ImportBinaryFile(s, (dir_ / "missing.bin").string()), ImportOutcome::kNoFile);
  EXPECT_EQ(fe.MessageTexts(), (std::vector<std::string>{"ERROR: Couldn't load file!\r\nIs a directory",
                                                         "ERROR: Couldn't load file!\r\nNo such file or directory"}));

  fe.messages.clear();
  s.SetBookPath((dir_ / "missing" / "book.cob").string());
  EXPECT_FALSE(s.LoadBook());
  EXPECT_EQ(fe.MessageTexts(), std::vector<std::string>{"Couldn't create the book file: " + s.bookPath() +
                                                        "\r\nNo such file or directory"});

  // An export onto a disk that is full (here: the file size limit of the process).
  Apply("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8");
  SetUpFen(kStartFen);
  fe.messages.clear();
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 60;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  AnalysisRequest request;
  request.operation = AnalysisOperation::kExport;
  request.exportPath = (dir_ / "export.bin").string();
  const AnalysisResult result = ExecuteAnalysis(s, request);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result.outcome, AnalysisOutcome::kFailed);
  EXPECT_EQ(fe.MessageTexts(),
            std::vector<std::string>{"ERROR: Couldn't write file!\r\n" + request.exportPath + ": File too large"});
}

}  // namespace
}  // namespace vbm::test
