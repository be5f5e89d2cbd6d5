// make_games: distinct random legal games as PGN, for benchmarks that need millions of distinct
// positions without shipping a database.
//
//   make_games COUNT [SEED] [--tree PLIES | --pool GAMES] > games.pgn
//
// The same COUNT and SEED (default 1) always give the same file. Every game is legal and
// different from the others; its moves are chosen at random among the legal ones, so that after
// the first few plies nearly every position of the file is new.
//
// Real databases repeat positions, most of all in the opening. Two switches make such files:
// --tree PLIES takes each game's first PLIES plies from a small tree (one of the first three legal
// moves, weighted 3:2:1), so that the early positions recur in many games and the later ones are
// new; --pool GAMES writes COUNT games each replaying one of GAMES distinct games (drawn at
// random, tags drawn anew), so that every position recurs about COUNT / GAMES times. Each game carries Date, WhiteElo,
// BlackElo and TimeControl tags and an evaluation comment after every move in the form
// {+0.31/9} (pawns from the mover's view / search depth). The SAN names a source file or square
// wherever the import's move reader would otherwise pick another piece than the one that moved.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "chess/legality.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "chess/san.h"

namespace {

using namespace vbm;

// xoshiro256**: a small generator whose output is the same everywhere, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (std::uint64_t& s : state_) {
      seed += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      s = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }
  // A whole number in [lo, hi].
  int Between(int lo, int hi) {
    return lo + static_cast<int>((Next() >> 32) * static_cast<std::uint64_t>(hi - lo + 1) >> 32);
  }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> state_{};
};

constexpr char kPieceLetters[] = "KQRBN";

std::string FileText(int s) { return std::string(1, static_cast<char>('a' + 7 - ColumnOf(s))); }
std::string RankText(int s) { return std::string(1, static_cast<char>('1' + RowOf(s))); }

// The moves of `pos` that do not leave the own king attacked.
std::vector<Move> LegalMoves(const Position& pos) {
  MoveList list;
  GenerateLegalMoves(pos, list);
  return std::vector<Move>(list.entries.begin(), list.entries.begin() + list.moveCount);
}

// The move in standard algebraic notation, before the check mark. `generated` is the position's
// move list; only its legal moves count for naming the source.
std::string SanBody(const Position& pos, const Move& m, const MoveList& generated) {
  const int type = pos.TypeAt(m.from);
  if (type == kKing && pos.ColourAt(m.to) == pos.sideToMove) return m.to < m.from ? "O-O" : "O-O-O";
  const bool capture = pos.board[m.to] != kEmpty || (type == kPawn && m.to == pos.epSquare);
  std::string text;
  if (type == kPawn) {
    if (capture) text = FileText(m.from) + "x";
    text += SquareToText(m.to);
    if (m.promotion != 0) text += std::string("=") + kPieceLetters[m.promotion];
    return text;
  }
  // The other legal moves of the same kind of piece to the same square decide what names the
  // source: its file, else its rank, else both.
  bool sameFile = false, sameRank = false, other = false;
  for (int i = 0; i < generated.moveCount; ++i) {
    const Move& o = generated[i].move();
    if (o.to != m.to || o.from == m.from || pos.board[o.from] != pos.board[m.from]) continue;
    if (!KeepsKingSafe(pos, o)) continue;
    other = true;
    sameFile = sameFile || ColumnOf(o.from) == ColumnOf(m.from);
    sameRank = sameRank || RowOf(o.from) == RowOf(m.from);
  }
  text = kPieceLetters[type];
  if (other) {
    if (!sameFile) text += FileText(m.from);
    else if (!sameRank) text += RankText(m.from);
    else text += SquareToText(m.from);
  }
  if (capture) text += "x";
  return text + SquareToText(m.to);
}

// The SAN of `m`, with more of its source named when the import's reader would take the short form
// for another piece (it does not test every move for legality).
std::string San(const Position& pos, const Move& m, const MoveList& generated) {
  std::string text = SanBody(pos, m, generated);
  const auto reads = [&](const std::string& t) {
    std::string bare;
    for (const char c : t) {
      if (c != 'x') bare += c;
    }
    const std::optional<Move> read = ResolveSan(pos, bare);
    return read && *read == m;
  };
  if (!reads(text) && pos.TypeAt(m.from) != kPawn) {
    std::string target = SquareToText(m.to);
    if (pos.board[m.to] != kEmpty) target.insert(target.begin(), 'x');
    const std::string letter(1, kPieceLetters[pos.TypeAt(m.from)]);
    for (const std::string& source : {FileText(m.from), RankText(m.from), SquareToText(m.from)}) {
      text = letter + source + target;
      if (reads(text)) break;
    }
  }
  Position after = pos;
  ApplyMove(after, m);
  for (int s = 0; s < 64; ++s) {
    if (after.board[s] == MakePiece(after.sideToMove, kKing) && IsSquareAttacked(after, s, pos.sideToMove)) {
      return text + (LegalMoves(after).empty() ? "#" : "+");
    }
  }
  return text;
}

struct Game {
  std::string movetext;
  std::string result;
  std::uint64_t fingerprint = 0;  // of the move sequence
};

// Plies taken from the small opening tree (--tree); 0: every move at random.
int treePlies = 0;

Game PlayGame(Random& random) {
  Game game;
  Position pos;
  pos.SetStartPosition();
  const int plies = random.Between(40, 160);
  double eval = 0.2;  // white's view, pawns
  std::string line;
  game.fingerprint = 0xCBF29CE484222325ULL;
  const auto append = [&](const std::string& token) {
    if (line.size() + token.size() + 1 > 79) {
      game.movetext += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += token;
  };
  std::string result;
  MoveList list;
  for (int ply = 0; ply < plies; ++ply) {
    // A random move of the list, tried for legality; an illegal one leaves the draw.
    GenerateMoves(pos, list);
    std::vector<Move> candidates;
    for (int i = 0; i < list.moveCount; ++i) candidates.push_back(list[i].move());
    std::optional<Move> chosen;
    if (ply < treePlies) {
      // One of the first three legal moves in generation order, weighted 3:2:1.
      std::vector<Move> branches;
      for (const Move& c : candidates) {
        if (branches.size() < 3 && KeepsKingSafe(pos, c)) branches.push_back(c);
      }
      if (!branches.empty()) {
        const int r = random.Between(0, 5);
        const std::size_t k = r < 3 ? 0 : r < 5 ? 1 : 2;
        chosen = branches[std::min(k, branches.size() - 1)];
      }
    }
    while (!chosen && !candidates.empty()) {
      const auto k = static_cast<std::size_t>(random.Between(0, static_cast<int>(candidates.size()) - 1));
      if (KeepsKingSafe(pos, candidates[k])) chosen = candidates[k];
      candidates[k] = candidates.back();
      candidates.pop_back();
    }
    if (!chosen) {
      bool inCheck = false;
      for (int s = 0; s < 64; ++s) {
        if (pos.board[s] == MakePiece(pos.sideToMove, kKing))
          inCheck = IsSquareAttacked(pos, s, Opponent(pos.sideToMove));
      }
      result = !inCheck ? "1/2-1/2" : pos.sideToMove == kWhite ? "0-1" : "1-0";
      break;
    }
    const Move m = *chosen;
    if (ply % 2 == 0) append(std::to_string(ply / 2 + 1) + ".");
    append(San(pos, m, list));
    eval += random.Between(-30, 30) / 100.0;
    eval = eval > 9.99 ? 9.99 : eval < -9.99 ? -9.99 : eval;
    const double mover = pos.sideToMove == kWhite ? eval : -eval;
    char comment[32];
    std::snprintf(comment, sizeof comment, "{%+.2f/%d}", mover, random.Between(6, 24));
    append(comment);
    game.fingerprint = (game.fingerprint ^ m.Word()) * 0x100000001B3ULL;
    ApplyMove(pos, m);
  }
  if (result.empty()) {
    const int r = random.Between(0, 9);
    result = r < 4 ? "1-0" : r < 7 ? "0-1" : "1/2-1/2";
  }
  append(result);
  game.movetext += line + "\n";
  game.result = result;
  return game;
}

}  // namespace

int main(int argc, char** argv) {
  long long count = 0;
  unsigned long long seed = 1;
  long long pool = 0;
  const auto number = [](const char* text, auto& target) {
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), target);
    return ec == std::errc() && end == s.data() + s.size();
  };
  std::vector<const char*> plain;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--tree" && i + 1 < argc) {
      ok = ok && pool == 0 && number(argv[++i], treePlies) && treePlies > 0;
    } else if (arg == "--pool" && i + 1 < argc) {
      ok = ok && treePlies == 0 && number(argv[++i], pool) && pool > 0;
    } else {
      plain.push_back(argv[i]);
    }
  }
  if (!ok || plain.empty() || plain.size() > 2 || !number(plain[0], count) || count < 0 ||
      (plain.size() == 2 && !number(plain[1], seed))) {
    std::fputs("Usage: make_games COUNT [SEED] [--tree PLIES | --pool GAMES] > games.pgn\n", stderr);
    return 2;
  }
  static constexpr std::array<const char*, 6> kTimeControls = {"60+0", "180+0", "180+2", "300+3", "600+5", "5400+30"};
  Random random(seed);
  std::unordered_set<std::uint64_t> played;
  std::vector<Game> games;  // --pool: the distinct games replayed
  if (pool > 0) {
    while (static_cast<long long>(games.size()) < pool) {
      Game game = PlayGame(random);
      if (played.insert(game.fingerprint).second) games.push_back(std::move(game));
    }
  }
  std::string out;
  for (long long n = 1; n <= count;) {
    const Game game =
        pool > 0 ? games[static_cast<std::size_t>(random.Between(0, static_cast<int>(pool) - 1))] : PlayGame(random);
    if (pool == 0 && !played.insert(game.fingerprint).second) continue;  // the same moves again: another game
    char tags[512];
    std::snprintf(tags, sizeof tags,
                  "[Event \"Generated\"]\n[Site \"make_games\"]\n[Date \"%04d.%02d.%02d\"]\n[Round \"%lld\"]\n"
                  "[White \"Player %d\"]\n[Black \"Player %d\"]\n[Result \"%s\"]\n[WhiteElo \"%d\"]\n"
                  "[BlackElo \"%d\"]\n[TimeControl \"%s\"]\n\n",
                  random.Between(1990, 2024), random.Between(1, 12), random.Between(1, 28), n, random.Between(1, 5000),
                  random.Between(1, 5000), game.result.c_str(), random.Between(1200, 2850), random.Between(1200, 2850),
                  kTimeControls[static_cast<std::size_t>(random.Between(0, 5))]);
    out += tags;
    out += game.movetext;
    out += '\n';
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    ++n;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
