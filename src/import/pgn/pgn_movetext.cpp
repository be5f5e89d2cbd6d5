// One game's movetext: cut into pieces, each piece classified, moves played and evaluations and
// search depths from the comments added to the record of the position they follow.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <string>

#include "chess/moves.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_game_ops.h"
#include "chess/san.h"

namespace vbm {

namespace {

enum class PieceClass {
  kMoveNumber,
  kNumber,
  kOpenComment,
  kCloseComment,
  kOpenParen,
  kCloseParen,
  kSlash,
  kCommand,  // a bracket command inside a comment: [%eval 0.17], [%clk 0:03:00]
  kMove,
  kOther
};

// What each character is to the cutting of movetext into pieces, and to their classes.
enum CharKind : std::uint8_t {
  kBlank = 1,
  kAlone = 2,
  kDropped = 4,
  kDot = 8,
  kMoveStart = 16,
  kNumberStart = 32,  // a digit or a sign: only a number begins so, and nothing else does
};

constexpr std::array<std::uint8_t, 256> kCharKinds = [] {
  std::array<std::uint8_t, 256> k{};
  for (const char c : {' ', '\t', '\r', '\n'}) k[static_cast<unsigned char>(c)] = kBlank;
  for (const char c : {'(', ')', '{', '}', '/'}) k[static_cast<unsigned char>(c)] = kAlone;
  for (const char c : {'+', 'x', '#'}) k[static_cast<unsigned char>(c)] = kDropped;
  k['.'] = kDot;
  for (const char c : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'O', 'K', 'Q', 'R', 'B', 'N'}) {
    k[static_cast<unsigned char>(c)] |= kMoveStart;
  }
  for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '-'}) {
    k[static_cast<unsigned char>(c)] |= kNumberStart;
  }
  return k;
}();

std::uint8_t KindOf(char c) { return kCharKinds[static_cast<unsigned char>(c)]; }

// The class of a piece that stands alone: a bracket or a slash.
PieceClass AloneClass(char c) {
  switch (c) {
    case '{': return PieceClass::kOpenComment;
    case '}': return PieceClass::kCloseComment;
    case '(': return PieceClass::kOpenParen;
    case ')': return PieceClass::kCloseParen;
    default: return PieceClass::kSlash;
  }
}

// The class of any other piece (never a lone bracket or slash). A number's value goes to
// `number`, read once for both the class and the value; a number too large for a double has none.
PieceClass Classify(std::string_view p, std::optional<double>& number) {
  if (p.size() >= 2 && p[0] == '[' && p[1] == '%') return PieceClass::kCommand;
  if (p.back() == '.') return PieceClass::kMoveNumber;
  const std::uint8_t kind = KindOf(p.front());
  if (kind & kNumberStart) {
    bool valid = false;
    number = ReadPgnNumber(p, valid);
    return valid ? PieceClass::kNumber : PieceClass::kOther;
  }
  return (kind & kMoveStart) ? PieceClass::kMove : PieceClass::kOther;
}

// Calls `emit` with every piece of `text` and its class: brackets and slashes stand alone, a "."
// followed by a move letter ends its piece (1.e4 is "1." and "e4"), "+", "x" and "#" are dropped
// (exd5 reads ed5, +0.31 reads 0.31), and blanks separate pieces. A command "[%" ... "]" is one
// piece as it stands, blanks and all (it ends at a "}" that comes first). Pieces are handed out
// as views into the text; only those that lose a dropped character are copied.
template <class Emit>
void ForEachPiece(std::string_view text, Emit&& emit) {
  // A piece that loses a character is copied here, or into `longCopy` when it does not fit.
  constexpr std::size_t kShortPiece = 64;
  char copy[kShortPiece];
  std::string longCopy;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const std::uint8_t kind = KindOf(*p);
    if (kind & kBlank) {
      ++p;
      continue;
    }
    if (kind & kAlone) {
      emit(std::string_view(p, 1), AloneClass(*p), std::optional<double>());
      ++p;
      continue;
    }
    if (*p == '[' && p + 1 < end && p[1] == '%') {
      const char* close = p + 2;
      while (close < end && *close != ']' && *close != '}') ++close;
      if (close < end && *close == ']') ++close;
      emit(std::string_view(p, static_cast<std::size_t>(close - p)), PieceClass::kCommand, std::optional<double>());
      p = close;
      continue;
    }
    const char* const start = p;
    std::uint8_t seen = 0;
    while (p < end) {
      const std::uint8_t k = KindOf(*p);
      if (k & (kBlank | kAlone)) break;
      seen |= k;
      ++p;
      if ((k & kDot) && p < end && (KindOf(*p) & kMoveStart)) break;
    }
    std::string_view piece(start, static_cast<std::size_t>(p - start));
    if (seen & kDropped) {
      if (piece.size() <= kShortPiece) {
        std::size_t n = 0;
        for (const char c : piece) {
          copy[n] = c;
          n += (KindOf(c) & kDropped) ? 0 : 1;
        }
        piece = std::string_view(copy, n);
      } else {
        longCopy.clear();
        for (const char c : piece) {
          if (!(KindOf(c) & kDropped)) longCopy += c;
        }
        piece = longCopy;
      }
    }
    if (!piece.empty()) {
      std::optional<double> number;
      const PieceClass cls = Classify(piece, number);
      emit(piece, cls, number);
    }
  }
}

// The pawns of an evaluation command, "[%eval 0.17]" (from White's point of view); nothing for a
// mate ("[%eval #-3]"), another command or a value that is no number. A depth after a comma, as
// some programs add it, is ignored.
std::optional<double> EvalCommandPawns(std::string_view command) {
  constexpr std::string_view kEval = "[%eval";
  if (command.substr(0, kEval.size()) != kEval || command.size() == kEval.size()) return std::nullopt;
  std::string_view value = command.substr(kEval.size());
  if (value.front() != ' ' && value.front() != '\t') return std::nullopt;
  if (value.back() == ']') value.remove_suffix(1);
  value = value.substr(0, value.find(','));
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
  return ParsePgnNumber(value);
}

// Follows one game's pieces: comments, variations and the ply limit decide what counts; moves
// are played on its own board and every step the buffer needs is written to the list.
class GameTracker {
 public:
  GameTracker(const PgnReadOptions& options, std::vector<GameOp>& ops) : options_(options), ops_(ops) {
    position_.SetStartPosition();
    hash_ = hasher_(position_);
  }

  void Piece(std::string_view p, PieceClass cls, const std::optional<double>& number) {
    switch (cls) {
      case PieceClass::kOpenComment: inComment_ = true; break;
      case PieceClass::kCloseComment: inComment_ = false; break;
      case PieceClass::kOpenParen:
        if (!inComment_) ++variationDepth_;
        break;
      case PieceClass::kCloseParen:
        if (!inComment_ && variationDepth_ > 0) --variationDepth_;
        break;
      case PieceClass::kNumber:
        if (!stopped_ && variationDepth_ == 0) {
          if (!number) {
            // Too large for a double: no evaluation or depth.
          } else if (previous_ == PieceClass::kOpenComment || previous_ == PieceClass::kCloseParen) {
            Note(GameOp::Kind::kEvaluation, *number);
          } else if (previous_ == PieceClass::kSlash) {
            Note(GameOp::Kind::kDepth, *number);
          }
          if (LimitReached()) stopped_ = true;
        }
        break;
      case PieceClass::kCommand:
        if (inComment_ && !stopped_ && variationDepth_ == 0) {
          if (const std::optional<double> pawns = EvalCommandPawns(p)) {
            // Turned to the mover's point of view, as engines write {+0.31/9}. It carries no
            // depth: no depth after it takes it back.
            Note(GameOp::Kind::kEvaluation, position_.sideToMove == kWhite ? -*pawns : *pawns, kNoDepthPiece);
            if (LimitReached()) stopped_ = true;
          }
        }
        break;
      case PieceClass::kMove:
        if (!inComment_ && variationDepth_ == 0 && !stopped_) {
          if (LimitReached()) {
            stopped_ = true;
          } else {
            Play(p);
          }
        }
        break;
      default: break;
    }
    previous_ = cls;
    ++pieceNumber_;
  }

  GameReplay outcome() const { return outcome_; }

 private:
  bool LimitReached() const { return options_.maxPlies > 0 && options_.maxPlies <= outcome_.plies; }

  void Note(GameOp::Kind kind, double number) { Note(kind, number, pieceNumber_); }
  void Note(GameOp::Kind kind, double number, std::int64_t piece) {
    GameOp& op = ops_.emplace_back();
    op.kind = kind;
    op.value = GameOp::ValueStep{number, piece};
  }

  void Play(std::string_view token) {
    while (!token.empty() && (token.back() == '!' || token.back() == '?')) token.remove_suffix(1);
    const std::optional<Move> move = ResolveSan(position_, token);
    if (!move) {
      stopped_ = true;
      outcome_.cutShort = true;
      return;
    }
    ++outcome_.plies;
    GameOp& op = ops_.emplace_back();
    op.kind = GameOp::Kind::kMove;
    op.mover = position_.sideToMove;
    op.move.key = MakeEntryKey(hash_, ComputeMoveHash(position_, move->Word()));
    ApplyMove(position_, *move);
    hash_ = hasher_(position_);
    op.move.after = hash_;
  }

  const PgnReadOptions& options_;
  std::vector<GameOp>& ops_;
  Position position_;
  PositionHasher hasher_;
  Hash8 hash_{};
  GameReplay outcome_;
  bool stopped_ = false;
  bool inComment_ = false;
  int variationDepth_ = 0;
  PieceClass previous_ = PieceClass::kMoveNumber;
  std::int64_t pieceNumber_ = 0;
};

}  // namespace

GameReplay TrackMovetext(std::string_view movetext, const PgnReadOptions& options, std::vector<GameOp>& ops) {
  GameTracker tracker(options, ops);
  ForEachPiece(movetext, [&](std::string_view piece, PieceClass cls, const std::optional<double>& number) {
    tracker.Piece(piece, cls, number);
  });
  return tracker.outcome();
}

}  // namespace vbm
