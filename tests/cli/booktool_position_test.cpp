// booktool hash and moves, with game lines in coordinates or SAN, and the command line itself
// (help, usage errors).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "chess/hash.h"
#include "booktool_runner.h"
#include "chess/position.h"

namespace vbm::testing {
namespace {

// Rooks stand on all four corners with nothing between them and their king, and all four castling
// rights are present, so either side can castle both ways.
constexpr const char* kCastlingFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
// The white pawn on e7 has an empty e8 and nothing to capture on d8 or f8, so its only forward
// move is a promotion.
constexpr const char* kPromotionFen = "7k/4P3/8/8/8/8/8/4K3 w - - 0 1";

// Computes the expected hash in-process with the same core library booktool uses, so cases can be
// written as result FENs instead of hash constants. An unparsable FEN throws, which makes a typo
// in a case fail loudly.
std::string CoreHashText(const std::string& fen) {
  const std::optional<Position> pos = ParseFen(fen);
  if (!pos) throw std::invalid_argument(fen);
  return HashToText(ComputePositionHash(*pos));
}

// These cases show that no arguments, an explicit start FEN, and both the separate and the "="
// form of --line all produce the same output.
TEST(BooktoolHash, KnownHashes) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "0x95518ECECE8E5195"},
      {{"--fen", std::string(kStartFen)}, "0x95518ECECE8E5195"},
      // Black to move after 1.e4, and its colour mirror (only Black has played e7-e5): one hash.
      {{"--line", "e2e4"}, "0xF68B5877B6492E0A"},
      {{"--line=e2e4"}, "0xF68B5877B6492E0A"},
      {{"--fen", "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}, "0xF68B5877B6492E0A"},
  };
  for (const Case& c : cases) {
    // Every case runs the hash command, so the case lists only the options that follow it.
    std::vector<std::string> args{"hash"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunBooktool(args);
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(r.exitCode, 0);
    // Exactly one line holding the hash, and nothing on stderr.
    EXPECT_EQ(r.out, c.expected + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// A line played from a FEN lands on the same position as the FEN of the result.
TEST(BooktoolHash, LinePlaysCastlingPromotionAndEnPassantLikeTheGameLine) {
  struct Case {
    std::string fen;
    std::string line;
    std::string resultFen;
  };
  // The second case has leading, doubled and trailing spaces in the line, and its result keeps the
  // en passant square e6.
  const Case cases[] = {
      {std::string(kStartFen), "e2e4 e7e5 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
      {std::string(kStartFen), "  e2e4   e7e5 ", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"},
      // The king's real target and the stored rook square both castle.
      {kCastlingFen, "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {kCastlingFen, "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"},
      {kCastlingFen, "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
      {kCastlingFen, "e1g1 e8c8", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
      // Not a castling: the king steps to f1.
      {kCastlingFen, "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq - 1 1"},
      {kPromotionFen, "e7e8n", "4N2k/8/8/8/8/8/8/4K3 b - - 0 1"},
      {kPromotionFen, "e7e8q", "4Q2k/8/8/8/8/8/8/4K3 b - - 0 1"},
      // En passant: the pawn taken is removed.
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4 d4e3", "4k3/8/8/8/8/4p3/8/4K3 w - - 0 2"},
      // The same moves in SAN, with or without move numbers.
      {std::string(kStartFen), "1. e4 e5 2. Nf3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
      {std::string(kStartFen), "e4 e5 Nf3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
      {kCastlingFen, "O-O O-O-O", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
      {kCastlingFen, "1.O-O 1...0-0-0", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
      {kPromotionFen, "e8=N", "4N2k/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e4 dxe3", "4k3/8/8/8/8/4p3/8/4K3 w - - 0 2"},
  };
  for (const Case& c : cases) {
    // Both options together: the line is played starting from the given FEN rather than from the
    // start position.
    const RunResult r = RunBooktool({"hash", "--fen", c.fen, "--line", c.line});
    SCOPED_TRACE(c.fen + " / " + c.line);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Comparing with the library's hash of the expected FEN keeps the cases independent of any
    // particular hash value.
    EXPECT_EQ(r.out, CoreHashText(c.resultFen) + "\n");
  }
  // The e1f1 king step really is a different position from castling.
  EXPECT_NE(CoreHashText("r3k2r/8/8/8/8/8/8/R4K1R b kq - 1 1"), CoreHashText("r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1"));
}

// Bad input, as opposed to a bad command line, exits with 1, prints nothing on stdout and prints
// exactly one message line on stderr.
TEST(BooktoolPosition, RefusesBadFenAndLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The FEN cases include missing move counters, a trailing space, only seven ranks and an empty
  // string. A pawn reaching the last rank without a promotion letter, as in "a7a8" or the SAN
  // "a8", is refused too.
  const Case cases[] = {
      {{"hash", "--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"}, "Wrong Fen!"},
      {{"hash", "--fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 "}, "Wrong Fen!"},
      {{"hash", "--fen", "8/8/8/8/8/8/8 w - - 0 1"}, "Wrong Fen!"},
      {{"hash", "--fen", ""}, "Wrong Fen!"},
      {{"moves", "--fen", "x"}, "Wrong Fen!"},
      {{"hash", "--line", "e2e"}, "Invalid Gameline!"},
      {{"hash", "--line", "e2e4 i7i5"}, "Invalid Gameline!"},
      {{"hash", "--line", "e2e4e5"}, "Invalid Gameline!"},
      {{"moves", "--line", "e2e4 e7e5q7"}, "Invalid Gameline!"},
      // Moves that are not in their position's move list.
      {{"hash", "--line", "e3e4"}, "Invalid Gameline!"},
      {{"hash", "--line", "e2e4 e7e5 e2e3"}, "Invalid Gameline!"},
      {{"moves", "--line", "e2e4 e2e4"}, "Invalid Gameline!"},
      {{"hash", "--line", "d1d8"}, "Invalid Gameline!"},
      {{"hash", "--line", "e2e4 e7e5 e1e3"}, "Invalid Gameline!"},
      {{"hash", "--fen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "--line", "a7a8"}, "Invalid Gameline!"},
      // SAN that names no legal move of its position.
      {{"hash", "--line", "e4 e5 Ke3"}, "Invalid Gameline!"},
      {{"hash", "--line", "1. e4 Nf6 2. Nf3 Qh5"}, "Invalid Gameline!"},
      {{"hash", "--fen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "--line", "a8"}, "Invalid Gameline!"},
      {{"moves", "--line", "e4 hello"}, "Invalid Gameline!"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunBooktool(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n");
  }
}

TEST(BooktoolMoves, StartPositionInGenerationOrder) {
  const RunResult r = RunBooktool({"moves"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = r.OutLines();
  ASSERT_EQ(lines.size(), 20u);
  // The first six and the last move pin the generation order: knights from the h-side first, then
  // pawns from the h-file, with a2a4 last.
  const std::vector<std::string> first(lines.begin(), lines.begin() + 6);
  EXPECT_EQ(first, (std::vector<std::string>{"g1h3", "g1f3", "b1c3", "b1a3", "h2h3", "h2h4"}));
  // Twenty distinct strings means no move was printed twice.
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 20u);
  EXPECT_EQ(lines.back(), "a2a4");
}

TEST(BooktoolMoves, CastlingAsStoredAndPromotionsWithTheirLetter) {
  const RunResult castling = RunBooktool({"moves", "--fen", kCastlingFen});
  ASSERT_EQ(castling.exitCode, 0) << castling.err;
  const std::vector<std::string> c = castling.OutLines();
  // Castling is printed in its stored form, king onto its own rook, so e1h1 and e1a1 appear and
  // e1g1 does not.
  EXPECT_NE(std::find(c.begin(), c.end(), "e1h1"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "e1a1"), c.end());
  EXPECT_EQ(std::find(c.begin(), c.end(), "e1g1"), c.end());

  const RunResult promotion = RunBooktool({"moves", "--fen", kPromotionFen});
  ASSERT_EQ(promotion.exitCode, 0) << promotion.err;
  const std::vector<std::string> p = promotion.OutLines();
  const auto q = std::find(p.begin(), p.end(), "e7e8q");
  ASSERT_NE(q, p.end());
  // Checks that four entries follow before building the range, so q + 4 never passes the end.
  ASSERT_GE(std::distance(q, p.end()), 4);
  EXPECT_EQ(std::vector<std::string>(q, q + 4), (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
  // A promotion is always printed with its letter; the bare move does not appear.
  EXPECT_EQ(std::find(p.begin(), p.end(), "e7e8"), p.end());

  // Black's moves after 1.e4 from the line.
  const RunResult black = RunBooktool({"moves", "--line", "e2e4"});
  ASSERT_EQ(black.exitCode, 0) << black.err;
  const std::vector<std::string> b = black.OutLines();
  EXPECT_EQ(b.size(), 20u);
  // m[1] is the rank of the from-square, and after 1.e4 every black move starts from rank 7 or 8.
  for (const std::string& m : b) EXPECT_TRUE(m[1] == '7' || m[1] == '8') << m;
}

TEST(BooktoolMoves, PositionWithoutMovesPrintsNothing) {
  // An empty board has no moves. That is not an error: exit code 0 with no output at all.
  const RunResult r = RunBooktool({"moves", "--fen", "8/8/8/8/8/8/8/8 w - - 0 1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Each command must appear in the general help on its own line, indented by two spaces and
// followed by a space.
const char* const kCommands[] = {"dump", "hash", "list", "moves", "play", "stats"};

TEST(BooktoolUsage, HelpOnEveryCommand) {
  const RunResult general = RunBooktool({"--help"});
  EXPECT_EQ(general.exitCode, 0);
  for (const char* name : kCommands) {
    SCOPED_TRACE(name);
    EXPECT_NE(general.out.find("\n  " + std::string(name) + " "), std::string::npos);
    for (const char* help : {"--help", "-h"}) {
      const RunResult r = RunBooktool({name, help});
      EXPECT_EQ(r.exitCode, 0);
      // rfind at position 0 tests for a prefix: the output must begin with that command's usage
      // line.
      EXPECT_EQ(r.out.rfind("Usage: booktool " + std::string(name), 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
    // --help wins over anything else on the line, even a missing book.
    const RunResult late = RunBooktool({name, "/no/such/book.cob", "--help"});
    EXPECT_EQ(late.exitCode, 0);
    // Confirms the premise that the book path really is missing, so the zero exit code must come
    // from --help.
    EXPECT_FALSE(std::filesystem::exists("/no/such/book.cob"));
  }
}

// Exit code 2 with usage text marks a malformed command line, distinct from the exit code 1 for a
// bad FEN or line. The cases include an unknown command, unknown options, a stray argument, an
// option without its value and a repeated --line.
TEST(BooktoolUsage, WrongCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"hash", "--bogus"},
      {"hash", "-x"},
      {"hash", "extra"},
      {"hash", "--fen"},
      {"hash", "--line", "e2e4", "--line", "d2d4"},
      {"stats"},
      {"stats", "a.cob", "b.cob"},
      {"play", "a.cob"},
      {"play", "a.cob", "--line", "e2e4", "--auto-priority=yes"},
      {"list", "a.cob", "--auto-priority"},
  };
  for (const auto& args : cases) {
    const RunResult r = RunBooktool(args);
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: booktool"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vbm::testing
