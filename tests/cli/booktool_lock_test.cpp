// One writer per book, and nothing left behind: a second command that saves is refused while the
// first holds the book (readers are not held up), and Ctrl+C or kill during a run leaves no
// temporary folder or file; what a run killed outright (kill -9) left, the next one removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book/book_lock.h"
#include "booktool_runner.h"
#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "chess/san_text.h"

namespace vbm::testing {
namespace {

namespace fs = std::filesystem;

// Random legal games: many positions, so that a small --memory spills and a walk takes a while.
std::string RandomGames(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string pgn;
  for (int g = 0; g < count; ++g) {
    Position start;
    start.SetStartPosition();
    Position pos = start;
    std::vector<Move> moves;
    for (int ply = 0; ply < 40; ++ply) {
      MoveList list;
      GenerateLegalMoves(pos, list);
      if (list.moveCount == 0) break;
      // A random legal move.
      moves.push_back(list[static_cast<int>(rng() % static_cast<unsigned>(list.moveCount))].move());
      ApplyMove(pos, moves.back());
    }
    pgn += "[Event \"r" + std::to_string(g) + "\"]\n[Result \"1-0\"]\n\n" + SanLine(start, moves) + " 1-0\n\n";
  }
  return pgn;
}

// Enough games for a reading with --memory 1 to spill, made once.
const std::string& ManyGames() {
  static const std::string games = RandomGames(1500, 3);
  return games;
}

// True when an flock lock is held on the file at `path` (seen in /proc/locks, so that looking
// never takes the lock away from the program that is about to take it).
bool FlockHeldOn(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// Names in `folder` that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  return names;
}

// TMPDIR for the programs started while it lives.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    fs::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (old_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

class BooktoolLock : public ::testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(BooktoolLock, OfTwoImportsAtOnceTheSecondIsRefusedAndTheBookIsTheFirstOnes) {
  const std::string book = dir.File("book.cob");
  const std::string reference = dir.File("reference.cob");
  const std::string first = dir.File("first.pgn");
  const std::string second = dir.File("second.pgn");
  WriteFile(first, RandomGames(40, 1));
  WriteFile(second, RandomGames(40, 2));
  WriteFile(book, "");
  WriteFile(reference, "");
  ASSERT_EQ(RunBooktool({"import-pgn", reference, first}).exitCode, 0);

  // The first reads its games from a pipe the test holds open: it has the book all the while.
  BackgroundBooktool running({"import-pgn", book, "-", "--quiet"});
  ASSERT_TRUE(WaitUntil([&] { return FlockHeldOn(book); }));
  for (const char* command : {"import-pgn", "import-text"}) {
    const RunResult refused = RunBooktool({command, book, second});
    EXPECT_EQ(refused.exitCode, 1) << command;
    EXPECT_EQ(refused.err, "booktool: " + BookInUseText(book) + " It was left untouched.\n") << command;
  }
  const RunResult reader = RunBooktool({"stats", book});
  EXPECT_EQ(reader.exitCode, 0) << "a reader is not held up";
  EXPECT_EQ(reader.out, "Entries: 0\nUnsaved: false\n");

  ASSERT_TRUE(running.Write(ReadFile(first)));
  running.CloseInput();
  const RunResult imported = running.Wait();
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(ReadFile(book), ReadFile(reference));
  EXPECT_GT(ReadFile(book).size(), 12u * 100);
  EXPECT_FALSE(FlockHeldOn(book));
}

// Ctrl+C and kill during a reading that spilled leave no folder; kill -9 leaves it, and the next
// reading that spills removes it.
TEST_F(BooktoolLock, AnInterruptedReadingLeavesNoSpillFolder) {
  const std::string book = dir.File("book.cob");
  const std::string tmp = dir.File("tmp");
  const std::string& games = ManyGames();
  WriteFile(book, "");
  const ScopedTmpDir scoped(tmp);
  for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
    BackgroundBooktool running({"import-pgn", book, "-", "--memory", "1", "--quiet"});
    ASSERT_TRUE(running.Write(games));  // then it waits for more, its runs on disk
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::string> folders = NamesStartingWith(tmp, "vbm-pgn-");
      return folders.size() == 1 && !NamesStartingWith(tmp + "/" + folders[0], "run-").empty();
    }));
    running.Signal(sig);
    const RunResult r = running.Wait();
    EXPECT_EQ(running.endSignal(), sig) << "ended by the signal itself, as the shell expects";
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(NamesStartingWith(tmp, "vbm-pgn-").size(), sig == SIGKILL ? 1u : 0u) << sig;
  }
  EXPECT_EQ(ReadFile(book), "") << "an interrupted import saves nothing";
  WriteFile(dir.File("games.pgn"), games);
  ASSERT_EQ(RunBooktool({"import-pgn", book, dir.File("games.pgn"), "--memory", "1"}).exitCode, 0);
  EXPECT_TRUE(NamesStartingWith(tmp, "vbm-pgn-").empty()) << "the killed run's folder was removed";
}

// The temporary files of merge-parts and export-polyglot --force: gone after Ctrl+C or kill,
// left by kill -9 and removed by the next run writing the same file. A signal is sent as soon as
// the temporary file appears; the inputs are large enough for the run to take a while then.
TEST_F(BooktoolLock, InterruptedMergesAndExportsLeaveNoTemporaryFile) {
  const std::string book = dir.File("book.cob");
  const std::string pgn = dir.File("games.pgn");
  const std::string part = dir.File("games.part");
  WriteFile(pgn, ManyGames());
  WriteFile(book, "");
  ASSERT_EQ(RunBooktool({"import-pgn", book, pgn}).exitCode, 0);
  ASSERT_EQ(RunBooktool({"pgn-stats", book, pgn, "--out", part}).exitCode, 0);
  struct Kind {
    std::vector<std::string> args;
    std::string tempPrefix;  // the temporary file's name begins with it
    std::string out;
  };
  const std::vector<Kind> kinds = {
      {{"merge-parts", dir.File("sum.part"), part, part, part, part}, "sum.part.tmp-", "sum.part"},
      {{"export-polyglot", book, dir.File("book.bin"), "--force", "--quiet"}, ".book.bin.tmp", "book.bin"},
  };
  for (const Kind& kind : kinds) {
    for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
      BackgroundBooktool running(kind.args);
      running.CloseInput();
      const bool appeared = WaitUntil([&] { return !NamesStartingWith(dir.File(""), kind.tempPrefix).empty(); });
      running.Signal(sig);
      running.Wait();
      if (!appeared || running.endSignal() != sig) {
        ADD_FAILURE() << kind.args[0] << " ended before signal " << sig << " reached it";
        continue;
      }
      EXPECT_EQ(NamesStartingWith(dir.File(""), kind.tempPrefix).size(), sig == SIGKILL ? 1u : 0u)
          << kind.args[0] << " signal " << sig;
    }
    const RunResult rerun = RunBooktool(kind.args);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_TRUE(NamesStartingWith(dir.File(""), kind.tempPrefix).empty()) << kind.args[0] << ": the leftover went";
    EXPECT_TRUE(fs::exists(dir.File(kind.out)));
  }
}

}  // namespace
}  // namespace vbm::testing
