// booktool when the system refuses a save or a read: a full file (the file-size limit) and the
// permissions of an ordinary user. The book on disk stays as it was and no temporary file is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "booktool_runner.h"
#include "support/unprivileged_user.h"

namespace vbm::testing {
namespace {

namespace fs = std::filesystem;

// `count` records with distinct keys in ascending order, each with a weight, so that a load keeps
// them all and a save has every byte of them to write again.
std::string ManyRecords(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string record(12, '\0');
    record[6] = static_cast<char>(i >> 8);
    record[7] = static_cast<char>(i & 0xff);
    record[11] = 1;
    bytes += record;
  }
  return bytes;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BooktoolFailedSave : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string book = folder.File("book.cob");
  const fs::path dir = fs::path(book).parent_path();
};

TEST_F(BooktoolFailedSave, WriteBeyondTheFileSizeLimitFailsWithoutHarm) {
  // 24,000 bytes to write under a limit of 12,000: the write fails part way with EFBIG. Without
  // SIGXFSZ ignored the signal would end booktool (exit status 153 in a shell) mid-save.
  const std::string old = ManyRecords(2000);
  WriteFile(book, old);
  const RunResult r = RunBooktoolWithFileSizeLimit({"play", book, "--line", "e2e4"}, 12'000);
  EXPECT_EQ(r.exitCode, 1) << "-1: ended by a signal\n" << r.err;
  EXPECT_NE(r.err.find("Couldn't save the book file: " + book + "\nFile too large\n"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(book) == old) << "the old book changed";
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"book.cob"}) << "no temporary file left";

  // Under a limit the book fits in, the same command saves.
  const RunResult fits = RunBooktoolWithFileSizeLimit({"play", book, "--line", "e2e4"}, 30'000);
  EXPECT_EQ(fits.exitCode, 0) << fits.err;
  EXPECT_EQ(ReadFile(book).size(), old.size() + 12);
}

// An export onto a full disk (the file-size limit here) names the file and the reason, and leaves
// neither the file nor its temporary one.
TEST_F(BooktoolFailedSave, ExportsBeyondTheFileSizeLimitNameTheFileAndTheReason) {
  // 8 first moves with 8 replies each: more than the limit below in either file, while the
  // message (stderr is a file here too) stays under it.
  std::string text;
  for (const char file : std::string("abcdefgh")) {
    for (const char reply : std::string("abcdefgh")) {
      text += std::string{file, '2', file, '3', ' ', reply, '7', reply, '6', '\n'};
    }
  }
  const std::string lines = folder.File("lines.txt");
  WriteFile(lines, text);
  WriteFile(book, "");
  ASSERT_EQ(RunBooktool({"import-text", book, lines}).exitCode, 0);
  fs::remove(lines);
  const std::string out = folder.File("out.bin");
  for (const char* command : {"export", "export-polyglot"}) {
    SCOPED_TRACE(command);
    const RunResult r = RunBooktoolWithFileSizeLimit({command, book, out}, 300);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "ERROR: Couldn't write file!\n" + out + ": File too large\n");
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"book.cob"}) << "no file left";
  }
}

// The tests run as root, whom no permission bit stops: the refusals are checked as an ordinary
// user, in a child process that dropped its privileges.
class BooktoolAsUser : public BooktoolFailedSave {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) {
      ids = test::UnprivilegedUser();
      if (!ids) GTEST_SKIP() << "running as root and the system has no user \"nobody\" to drop to";
    }
    // The folder is open to everyone, so only the book's own permission bits can refuse.
    fs::permissions(dir, fs::perms::all);
  }
  // As the dropped user when running as root, else as the user running the tests.
  RunResult Run(const std::vector<std::string>& args) const {
    if (!ids) return RunBooktool(args);
    const RunResult r = RunBooktoolAs(args, ids->uid, ids->gid);
    EXPECT_NE(r.exitCode, -1) << "the child could not become user " << ids->uid;
    return r;
  }
  std::optional<test::UserIds> ids;
};

TEST_F(BooktoolAsUser, ReadOnlyBookOpensButRefusesTheSave) {
  const std::string old = ManyRecords(3);
  WriteFile(book, old);
  fs::permissions(book, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const RunResult listed = Run({"stats", book});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "Entries: 3\nUnsaved: false\n");

  const RunResult played = Run({"play", book, "--line", "e2e4"});
  EXPECT_EQ(played.exitCode, 1);
  EXPECT_NE(played.err.find("Couldn't save the book file: " + book + "\nPermission denied\n"), std::string::npos)
      << played.err;
  EXPECT_EQ(ReadFile(book), old);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"book.cob"});
}

TEST_F(BooktoolAsUser, UnreadableBookIsRefusedWithTheReason) {
  const std::string old = ManyRecords(3);
  WriteFile(book, old);
  fs::permissions(book, fs::perms::owner_write);

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"stats", book}, {"dump", book}, {"play", book, "--line", "e2e4"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Couldn't open the book file: " + book + "\nPermission denied\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  fs::permissions(book, fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(ReadFile(book), old);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"book.cob"});
}

// A failure no command foresees, here the reading thread of import-pgn that cannot start, ends
// booktool with one line on stderr and status 1; nothing is saved, though the user may write the book.
TEST_F(BooktoolAsUser, AnExceptionOutOfACommandIsOneLineAndTheBookStaysAsItWas) {
  if (!ids) GTEST_SKIP() << "only root can lower another user's task limit and take that identity";
  const std::string old = ManyRecords(3);
  WriteFile(book, old);
  fs::permissions(book, fs::perms::all);
  const std::string pgn = folder.File("games.pgn");
  WriteFile(pgn, "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n");

  const RunResult r = RunBooktoolAsWithoutThreads({"import-pgn", book, pgn}, ids->uid, ids->gid);
  if (r.exitCode == 127 && r.out.empty() && r.err.empty())
    GTEST_SKIP() << "the user already runs other tasks, so the limit stops the program itself";
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("booktool: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(book), old);
  EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"book.cob", "games.pgn"}));

  // Without the limit the same command saves.
  const RunResult fine = Run({"import-pgn", book, pgn});
  EXPECT_EQ(fine.exitCode, 0) << fine.err;
  EXPECT_NE(ReadFile(book), old);
}

}  // namespace
}  // namespace vbm::testing
