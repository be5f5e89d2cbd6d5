// One game's movetext: cut into pieces, each piece classified, moves played and evaluations and
// search depths from the comments added to the record of the position they follow.
#include <cmath>
#include <cstdlib>
#include <string>

#include "chess/moves.h"
#include "core/session.h"
#include "import/pgn_numbers.h"
#include "import/pgn_reader.h"
#include "chess/san.h"

namespace vbm {

namespace {

enum class PieceClass { kMoveNumber, kNumber, kOpenComment, kCloseComment, kOpenParen, kCloseParen, kSlash, kMove, kOther };

bool StartsMove(char c) {
  return (c >= 'a' && c <= 'h') || c == 'O' || c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N';
}

// Calls `emit` for every piece of `text`: brackets and slashes stand alone, a "." followed by a
// move letter ends its piece (1.e4 is "1." and "e4"), "+", "x" and "#" are dropped (exd5 reads
// ed5, +0.31 reads 0.31), and blanks separate pieces.
template <class Emit>
void ForEachPiece(std::string_view text, Emit&& emit) {
  std::string piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    emit(std::string_view(piece));
    piece.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case ' ': case '\t': case '\r': case '\n':
        flush();
        break;
      case '(': case ')': case '{': case '}': case '/':
        flush();
        piece = c;
        flush();
        break;
      case '+': case 'x': case '#':
        break;
      case '.':
        piece += c;
        if (i + 1 < text.size() && StartsMove(text[i + 1])) flush();
        break;
      default:
        piece += c;
    }
  }
  flush();
}

PieceClass Classify(std::string_view p) {
  if (p.back() == '.') return PieceClass::kMoveNumber;
  if (IsPgnNumber(p)) return PieceClass::kNumber;
  if (p == "{") return PieceClass::kOpenComment;
  if (p == "}") return PieceClass::kCloseComment;
  if (p == "(") return PieceClass::kOpenParen;
  if (p == ")") return PieceClass::kCloseParen;
  if (p == "/") return PieceClass::kSlash;
  if (StartsMove(p.front())) return PieceClass::kMove;
  return PieceClass::kOther;
}

// The Elo expectation of the side with `mover` against `opponent`.
double ExpectedScore(int mover, int opponent) { return 1.0 / (1.0 + std::pow(10.0, (opponent - mover) / 400.0)); }

class GameReplayer {
 public:
  GameReplayer(Session& session, PgnBuffer& buffer, int result, int whiteElo, int blackElo,
               const PgnReadOptions& options, PgnReadReport& report)
      : book_(session.book), buffer_(buffer), options_(options), report_(report), result_(result) {
    expected_[kWhite] = ExpectedScore(whiteElo, blackElo);
    expected_[kBlack] = ExpectedScore(blackElo, whiteElo);
    position_.SetStartPosition();
    hash_ = hasher_(position_);
  }

  void Piece(std::string_view p) {
    const PieceClass cls = Classify(p);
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
          const double v = *ParsePgnNumber(p);
          if (previous_ == PieceClass::kOpenComment || previous_ == PieceClass::kCloseParen) {
            Evaluation(v);
          } else if (previous_ == PieceClass::kSlash) {
            Depth(v);
          }
          if (LimitReached()) stopped_ = true;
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

  void Evaluation(double pawns) {
    if (lastRecord_ < 0) return;  // nothing recorded yet, or the last move was not recorded
    PgnPositionRecord& r = buffer_[lastRecord_];
    lastAmount_ = pawns * 100;
    r.valueSum += lastAmount_;
    r.valueCount += 1;
    evaluationPiece_ = pieceNumber_;
  }

  // Only with deepestOnly: a deeper search seen before takes back the evaluation written right in
  // front of this depth as value/depth.
  void Depth(double d) {
    if (!options_.deepestOnly || lastRecord_ < 0) return;
    PgnPositionRecord& r = buffer_[lastRecord_];
    const auto depth = static_cast<std::uint8_t>(RoundClamped(d, 0, 255));
    if (r.searchDepth < depth) r.searchDepth = depth;
    if (r.searchDepth > depth && evaluationPiece_ == pieceNumber_ - 2) {
      r.valueSum -= lastAmount_;
      r.valueCount -= 1;
      evaluationPiece_ = -1;
    }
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
    const Hash8 before = hash_;
    const int mover = position_.sideToMove;
    const EntryKey key = MakeEntryKey(before, ComputeMoveHash(position_, move->Word()));
    ApplyMove(position_, *move);
    hash_ = hasher_(position_);
    std::int32_t bookIndex;
    bool inserted = false;
    if (options_.onlyExistingEntries) {
      bookIndex = book_.FindEntry(key);
      if (bookIndex < 0) {
        lastRecord_ = -1;  // its evaluation belongs to this unrecorded position, not the one before
        return;
      }
    } else {
      bookIndex = book_.FindOrInsert(key, kNewFromPgnMarker, inserted);
    }
    lastRecord_ = buffer_.Touch(hash_);
    PgnPositionRecord& r = buffer_[lastRecord_];
    r.resultCounts[result_] += 1;
    r.expectedScoreSum += expected_[mover];
    if (bookIndex < 0) {
      report_.bookFull = true;
      return;
    }
    if (!inserted) return;
    book_[bookIndex].weight = 0;
    book_.unsavedChanges += 1;
    report_.newEntries += 1;
  }

  Book& book_;
  PgnBuffer& buffer_;
  const PgnReadOptions& options_;
  PgnReadReport& report_;
  const int result_;
  double expected_[2];
  Position position_;
  PositionHasher hasher_;
  Hash8 hash_{};
  GameReplay outcome_;
  bool stopped_ = false;
  bool inComment_ = false;
  int variationDepth_ = 0;
  PieceClass previous_ = PieceClass::kMoveNumber;
  std::int64_t pieceNumber_ = 0;
  std::int64_t evaluationPiece_ = -1;
  double lastAmount_ = 0;
  std::int32_t lastRecord_ = -1;
};

}  // namespace

GameReplay ParseMovetext(Session& session, PgnBuffer& buffer, std::string_view movetext, int gameResult,
                         int whiteElo, int blackElo, const PgnReadOptions& options, PgnReadReport& report) {
  if (gameResult < kWhiteWon || gameResult > kUnknownResult) gameResult = kUnknownResult;
  GameReplayer replayer(session, buffer, gameResult, whiteElo, blackElo, options, report);
  ForEachPiece(movetext, [&](std::string_view piece) { replayer.Piece(piece); });
  return replayer.outcome();
}

}  // namespace vbm
