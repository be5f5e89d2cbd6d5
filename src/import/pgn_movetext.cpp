// One game's movetext: cut into pieces, each piece classified, moves played and evaluations and
// search depths from the comments added to the record of the position they follow.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <string>

#include "chess/moves.h"
#include "import/pgn_numbers.h"
#include "import/pgn_game_ops.h"
#include "import/pgn_reader.h"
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
  kMove,
  kOther
};

bool StartsMove(char c) {
  return (c >= 'a' && c <= 'h') || c == 'O' || c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N';
}

// What each character is to the cutting of movetext into pieces.
enum CharKind : std::uint8_t { kBlank = 1, kAlone = 2, kDropped = 4, kDot = 8, kMoveStart = 16 };

constexpr std::array<std::uint8_t, 256> kCharKinds = [] {
  std::array<std::uint8_t, 256> k{};
  for (const char c : {' ', '\t', '\r', '\n'}) k[static_cast<unsigned char>(c)] = kBlank;
  for (const char c : {'(', ')', '{', '}', '/'}) k[static_cast<unsigned char>(c)] = kAlone;
  for (const char c : {'+', 'x', '#'}) k[static_cast<unsigned char>(c)] = kDropped;
  k['.'] = kDot;
  for (const char c : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'O', 'K', 'Q', 'R', 'B', 'N'}) {
    k[static_cast<unsigned char>(c)] |= kMoveStart;
  }
  return k;
}();

std::uint8_t KindOf(char c) { return kCharKinds[static_cast<unsigned char>(c)]; }

// Calls `emit` for every piece of `text`: brackets and slashes stand alone, a "." followed by a
// move letter ends its piece (1.e4 is "1." and "e4"), "+", "x" and "#" are dropped (exd5 reads
// ed5, +0.31 reads 0.31), and blanks separate pieces. Pieces are handed out as views into the
// text; only those that lose a dropped character are copied.
template <class Emit>
void ForEachPiece(std::string_view text, Emit&& emit) {
  std::string copy;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const std::uint8_t kind = KindOf(*p);
    if (kind & kBlank) {
      ++p;
      continue;
    }
    if (kind & kAlone) {
      emit(std::string_view(p, 1));
      ++p;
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
      copy.clear();
      for (const char c : piece) {
        if (!(KindOf(c) & kDropped)) copy += c;
      }
      piece = copy;
    }
    if (!piece.empty()) emit(piece);
  }
}

PieceClass Classify(std::string_view p) {
  if (p.back() == '.') return PieceClass::kMoveNumber;
  const char c = p.front();
  // Only a sign or a digit can begin a number, and nothing else begins with one.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-') return IsPgnNumber(p) ? PieceClass::kNumber : PieceClass::kOther;
  if (p == "{") return PieceClass::kOpenComment;
  if (p == "}") return PieceClass::kCloseComment;
  if (p == "(") return PieceClass::kOpenParen;
  if (p == ")") return PieceClass::kCloseParen;
  if (p == "/") return PieceClass::kSlash;
  if (StartsMove(p.front())) return PieceClass::kMove;
  return PieceClass::kOther;
}

// Follows one game's pieces: comments, variations and the ply limit decide what counts; moves
// are played on its own board and every step the buffer needs is written to the list.
class GameTracker {
 public:
  GameTracker(const PgnReadOptions& options, std::vector<GameOp>& ops) : options_(options), ops_(ops) {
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
          if (previous_ == PieceClass::kOpenComment || previous_ == PieceClass::kCloseParen) {
            Note(GameOp::Kind::kEvaluation, *ParsePgnNumber(p));
          } else if (previous_ == PieceClass::kSlash) {
            Note(GameOp::Kind::kDepth, *ParsePgnNumber(p));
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

  void Note(GameOp::Kind kind, double number) {
    GameOp& op = ops_.emplace_back();
    op.kind = kind;
    op.value = GameOp::ValueStep{number, pieceNumber_};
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
  ForEachPiece(movetext, [&](std::string_view piece) { tracker.Piece(piece); });
  return tracker.outcome();
}

void GameRecorder::Apply(const GameOp& op) {
  switch (op.kind) {
    case GameOp::Kind::kSetUpGame: report_.setupSkipped += 1; break;
    case GameOp::Kind::kGame:
      report_.games += 1;
      if (op.cutShort) report_.cutShort += 1;
      result_ = op.result <= kUnknownResult ? int{op.result} : int{kUnknownResult};
      expected_[kWhite] = ExpectationOf(op.whiteElo, op.blackElo);
      expected_[kBlack] = ExpectationOf(op.blackElo, op.whiteElo);
      recorded_ = false;
      evaluationPiece_ = -1;
      lastPawns_ = 0;
      break;
    case GameOp::Kind::kMove: Move(op); break;
    case GameOp::Kind::kEvaluation: Evaluation(op); break;
    case GameOp::Kind::kDepth: Depth(op); break;
  }
}

void GameRecorder::Evaluation(const GameOp& op) {
  if (!recorded_) return;  // nothing recorded yet, or the last move was not recorded
  lastPawns_ = op.value.number;
  buffer_.AddEvaluation(lastPlace_, lastPawns_);
  evaluationPiece_ = op.value.piece;
}

// Only with deepestOnly: a deeper search seen before takes back the evaluation written right in
// front of this depth as value/depth.
void GameRecorder::Depth(const GameOp& op) {
  if (!options_.deepestOnly || !recorded_) return;
  const auto depth = static_cast<std::uint8_t>(RoundClamped(op.value.number, 0, 255));
  const std::uint8_t deepest = buffer_.RaiseDepth(lastPlace_, depth);
  if (deepest > depth && evaluationPiece_ == op.value.piece - 2) {
    buffer_.TakeBackEvaluation(lastPlace_, lastPawns_);
    evaluationPiece_ = -1;
  }
}

void GameRecorder::Move(const GameOp& op) {
  if (options_.onlyExistingEntries && book_.FindEntry(op.move.key) < 0) {
    recorded_ = false;  // its evaluation belongs to this unrecorded position, not the one before
    return;
  }
  if (!options_.onlyExistingEntries) {
    seenKeys_.push_back({KeyNumber(op.move.key), seen_});
    // Past two thousand million moves in one file the later ones share the last place.
    if (seen_ < std::numeric_limits<std::int32_t>::max()) ++seen_;
    if (seenKeys_.size() >= compactAt_) CompactKeys();
  }
  lastPlace_ = buffer_.RecordGame(op.move.after, result_, expected_[op.mover]);
  recorded_ = true;
}

void GameRecorder::CompactKeys(bool last) {
  // Stable: of equal keys the earlier appearance stays in front. The last sort has the machine to
  // itself: the reading threads are done.
  last ? SortByKeyOnTwoThreads(seenKeys_) : SortByKey(seenKeys_);
  seenKeys_.erase(std::unique(seenKeys_.begin(), seenKeys_.end(),
                              [](const KeyedIndex& a, const KeyedIndex& b) { return a.key == b.key; }),
                  seenKeys_.end());
  compactAt_ = std::max(compactAt_, 2 * seenKeys_.size());
}

void GameRecorder::Finish() {
  CompactKeys(true);
  // The keys the book lacks, found by walking the book's sorted entries alongside; kept in place.
  std::vector<KeyedIndex> missing = std::move(seenKeys_);
  seenKeys_ = {};
  const bool sortedBook = book_.stagedCount() == 0;
  std::int32_t at = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const KeyedIndex k = missing[i];
    bool present;
    if (sortedBook) {
      while (at < book_.entryCount() && KeyNumber(book_[at]) < k.key) ++at;
      present = at < book_.entryCount() && KeyNumber(book_[at]) == k.key;
    } else {
      present = book_.FindEntry(EntryKeyOfNumber(k.key)) >= 0;
    }
    if (!present) missing[kept++] = k;
  }
  missing.resize(kept);
  const auto room = static_cast<std::size_t>(book_.capacity() - book_.entryCount());
  if (missing.size() > room) {
    // Only the moves seen first find room.
    report_.bookFull = true;
    std::nth_element(missing.begin(), missing.begin() + static_cast<std::ptrdiff_t>(room), missing.end(),
                     [](const KeyedIndex& a, const KeyedIndex& b) { return a.index < b.index; });
    missing.resize(room);
    SortByKey(missing);
  }
  std::vector<std::uint64_t> keys(missing.size());
  for (std::size_t i = 0; i < missing.size(); ++i) keys[i] = missing[i].key;
  if (!book_.InsertSortedNew(keys, kNewFromPgnMarker, 0)) {
    // Staged entries of an enclosing batch: one at a time, in the order the moves were seen.
    std::sort(missing.begin(), missing.end(),
              [](const KeyedIndex& a, const KeyedIndex& b) { return a.index < b.index; });
    for (const KeyedIndex& k : missing) {
      const std::int32_t i = book_.Insert(EntryKeyOfNumber(k.key), kNewFromPgnMarker);
      if (i >= 0) book_[i].weight = 0;
    }
  }
  book_.unsavedChanges += static_cast<std::int32_t>(missing.size());
  report_.newEntries += static_cast<std::int64_t>(missing.size());
}

}  // namespace vbm
