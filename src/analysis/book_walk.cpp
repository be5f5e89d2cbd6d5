// The book walk and the run of one operation without questions.
//
// The walk is a pre-order depth-first traversal of the book tree. It keeps its positions on an
// explicit stack instead of recursing, so a book line hundreds or thousands of moves deep costs
// heap memory, not machine stack. Each frame holds what a recursive call would keep in its locals:
// the position's moves, its en-passant square, castling rights and hash, the best minimax value
// so far, the visited count at entry, and the move currently being walked below.
//
// Each frame also keeps the whole position. Positions are not validated, and in some (a castling
// right without its rook, an en-passant square with no pawn behind it) a move overwrites squares
// that taking it back cannot rebuild; the walk must still end on the board it started from and
// look every later move up in the right position.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/book_walk.h"
#include "analysis/export_writer.h"
#include "chess/move_keys.h"
#include "chess/moves.h"
#include "core/session_guards.h"
#include "core/session.h"
#include "platform/text.h"

namespace vbm {

namespace {

using enum AnalysisOperation;

constexpr std::int32_t kNoResult = -32768;
// Progress is reported after this many newly visited entries, so short runs show none.
constexpr std::int32_t kProgressStep = 1 << 14;
// Positions whose game line is shorter than this refresh the window as the walk passes them.
constexpr std::size_t kRefreshLineLength = 16;
// Up to this many entries a position's moves are found from the entries' key bytes; beyond it
// generating all of them is cheaper.
constexpr std::int32_t kKeyedRangeLimit = 16;

constexpr const char* kProgressCaption = "Analysis";
constexpr const char* kCannotWriteMessage = "ERROR: Couldn't write file!";
constexpr const char* kFileExistsMessage = "ERROR: File already existing!";

// A message with the system's reason for the failure on a second line, when there is one.
std::string WithReason(const std::string& message, const std::string& reason) {
  return reason.empty() ? message : message + "\r\n" + reason;
}

void AppendMoveText(std::string& out, std::uint16_t word) {
  const Move m = MoveFromWord(word);
  out += SquareToText(m.from);
  out += SquareToText(m.to);
  out += PromotionSuffix(m.promotion);
}

// The 64-bit words that hold a bit for each of `entries` entries and one more.
std::size_t WordsFor(std::int32_t entries) { return static_cast<std::size_t>(entries) / 64 + 1; }

class BookWalker {
 public:
  BookWalker(Session& session, const AnalysisRequest& request, ExportWriter* exportFile)
      : s_(session),
        request_(request),
        op_(request.operation),
        export_(exportFile),
        deferLine_(
            !(request.operation == kPgnMerge && request.mergeHooks.readGameLine &&
              (request.mergeHooks.enterPosition || request.mergeHooks.afterMove || request.mergeHooks.afterPosition))),
        text_(request.reportTo != nullptr ? *request.reportTo : session.view.analysis.text),
        reached_(WordsFor(session.book.entryCount()), 0) {}

  void Run() {
    EnterPosition();
    while (!stack_.empty()) {
      if (cancelled_) {
        Unwind();
        break;
      }
      if (stack_.back().walkingBelow) ReturnFromMove();
      if (!WalkNextMove()) LeavePosition();
    }
    if (op_ == kPgnMerge && request_.mergeHooks.walkEnded) request_.mergeHooks.walkEnded();
  }

  // The user stopped the run at an event check.
  bool cancelled() const { return cancelled_; }

  std::int32_t leafCount() const { return leafCount_; }
  std::int32_t visited() const { return visited_; }
  bool progressShown() const { return progressShown_; }
  bool Reached(std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return index >= 0 && i / 64 < reached_.size() && (reached_[i / 64] >> (i % 64) & 1) != 0;
  }

 private:
  struct Frame {
    std::size_t firstMove = 0;  // into moves_
    int moveCount = 0;
    int next = 0;  // the next move of the list to look at
    Hash8 hash{};
    Position position;
    // The position's entries in the book, and the book layout they were looked up in.
    Book::PositionEntries entries;
    std::uint64_t entriesVersion = 0;
    std::int32_t best = kNoResult;
    std::int32_t visitedAtEntry = 0;
    // The move whose subtree is being walked.
    bool walkingBelow = false;
    bool allMoves = false;  // the list holds every move, not only those found from key bytes
    std::uint16_t word = 0;
    std::int32_t entry = -1;
    MoveUndo undo;
  };

  // Steps at a position before its moves: generate and keep the moves, the position's state and
  // hash; Find Position checks the hash.
  //
  // Most positions a walk reaches have no entry at all (every line of the book ends in one), and
  // most others have one or two: only the moves that can lead to an entry are listed, found from
  // the key bytes of the entries. A position with many entries, or staged entries outside the
  // sorted range, gets all its moves.
  void EnterPosition() {
    s_.displayUpdatesOn = false;
    stack_.emplace_back();
    Frame& f = stack_.back();
    f.hash = s_.currentHash;
    f.entries = s_.book.FindPositionEntries(f.hash);
    f.entriesVersion = s_.book.layoutVersion();
    f.position = s_.position;
    f.visitedAtEntry = visited_;
    f.firstMove = moves_.size();
    if (!f.entries.empty() && s_.book.stagedCount() == 0 && f.entries.end - f.entries.first <= kKeyedRangeLimit) {
      // Only the moves whose key bytes one of the entries holds.
      keys_.clear();
      for (std::int32_t i = f.entries.first; i < f.entries.end; ++i) {
        const BookEntry& e = s_.book[i];
        keys_.push_back(static_cast<std::uint16_t>(e.key[6] << 8 | e.key[7]));
      }
      MovesWithKeyBytes(s_.position, keys_, matched_);
      f.moveCount = static_cast<int>(matched_.size());
      moves_.insert(moves_.end(), matched_.begin(), matched_.end());
    } else if (!f.entries.empty() || s_.book.stagedCount() > 0) {
      ListAllMoves(f);
    }
    if (op_ == kPgnMerge && request_.mergeHooks.enterPosition) request_.mergeHooks.enterPosition();
    if (op_ == kFindPosition && s_.currentHash == request_.targetKey) {
      WriteLine();
      text_ += TrimChars(s_.gameLine, kSpaces);
      text_ += '\n';
    }
  }

  // Replaces the top position's list with all its moves, to go on after the last one tried: an
  // action that stored entries since the list was made may have given other moves entries.
  void ListAllMoves(Frame& f) {
    const int lastTried = f.next > 0 ? moves_[f.firstMove + f.next - 1] : -1;  // a move word, or none
    GenerateMoves(f.position, allMoves_);
    moves_.resize(f.firstMove);
    f.next = 0;
    for (int i = 0; i < allMoves_.moveCount; ++i) {
      moves_.push_back(allMoves_[i].word());
      if (lastTried == allMoves_[i].word()) f.next = i + 1;
    }
    f.moveCount = allMoves_.moveCount;
    f.allMoves = true;
  }

  // Looks at the remaining moves of the top position; enters the first one whose entry is reached
  // for the first time and returns true, or returns false when none is left.
  bool WalkNextMove() {
    Frame& f = stack_.back();
    const Book& book = s_.book;
    // A merge action may have inserted or deleted entries since the range was looked up.
    if (f.entriesVersion != book.layoutVersion()) {
      f.entries = book.FindPositionEntries(f.hash);
      f.entriesVersion = book.layoutVersion();
      if (!f.allMoves) ListAllMoves(f);
    }
    while (f.next < f.moveCount) {
      const std::uint16_t word = moves_[f.firstMove + f.next++];
      const Hash8 moveHash = s_.ComputeMoveHash(word).value_or(Hash8{});
      const std::int32_t idx = book.FindEntryInRange(f.entries, MakeEntryKey(s_.currentHash, moveHash));
      if (idx < 0) continue;
      const auto i = static_cast<std::size_t>(idx);
      if (i / 64 >= reached_.size()) {
        // Only a merge action that inserts entries could get here; keep the marks in step.
        reached_.resize(WordsFor(std::max(s_.book.entryCount(), idx + 1)), 0);
      }
      std::uint64_t& marks = reached_[i / 64];
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (marks & bit) continue;  // reached before through a transposition
      marks |= bit;
      ++visited_;
      if (visited_ % kProgressStep == 0) {
        s_.frontEnd().Progress(kProgressCaption, visited_, s_.book.entryCount());
        progressShown_ = true;
        // Deep subtrees pass no shallow position for a long time: check for a cancel here too.
        if (s_.ProcessEventsAndCheckCancel()) cancelled_ = true;
      }

      const BookEntry& e = s_.book[idx];
      bool report = false;
      switch (op_) {
        case kFindPositionMove: report = std::equal(e.key, e.key + 8, request_.targetKey.begin()); break;
        case kFindComment: report = e.flags / 32 == request_.comment; break;
        case kFindFlag: report = (e.flags & kFlagFlag) != 0; break;
        case kFindDisabled: report = e.weight == 0; break;
        default: break;
      }
      if (report) AppendEntryLine(word);
      if (op_ == kExport) export_->WriteRecord(word, e.value, e.flags, e.weight);

      const Move m = MoveFromWord(word);
      f.walkingBelow = true;
      f.word = word;
      f.entry = idx;
      f.undo = MakeMove(m, idx);
      EnterPosition();  // invalidates f
      return true;
    }
    return false;
  }

  // Back from the walk below the move of the top position: merge action, take the move back,
  // minimax step.
  void ReturnFromMove() {
    Frame& f = stack_.back();
    if (op_ == kPgnMerge && request_.mergeHooks.afterMove) request_.mergeHooks.afterMove(f.word, f.entry);
    TakeBack(f);
    if (op_ != kMiniMax) return;

    BookEntry& e = s_.book[f.entry];
    std::int32_t r = minimaxResult_;
    const std::int32_t v = e.value;
    if (r == kNoResult) {
      r = v;  // nothing below was evaluated: the entry keeps its own value
    } else if (v != kNoValue && request_.jump > 0 && std::abs(v - r) > request_.jump) {
      AppendEntryLine(f.word);
    } else {
      e.value = static_cast<std::int16_t>(r);
    }
    if (r > f.best) f.best = r;
  }

  void TakeBack(Frame& f) {
    f.walkingBelow = false;
    s_.currentHash = f.hash;
    if (!deferLine_) {
      s_.UnmakeMove(f.undo);
    } else {
      UndoMove(s_.position, f.undo);
      if (!pending_.empty()) {
        pendingLength_ -= pending_.back().added;
        pending_.pop_back();
      } else {
        DropLastMoveTextFrom(s_.gameLine);
      }
    }
    s_.position = f.position;
  }

  // What the session's MakeMoveToEntry does, except that a four-letter move text on a line that
  // takes texts in place waits in pending_ until the line is read: taking the move back then
  // drops it unwritten, exactly as dropping its five characters from the line would. Written out
  // here, not as an option of the session's move: going through that one made walks 12 % slower.
  MoveUndo MakeMove(const Move& m, std::int32_t idx) {
    if (!deferLine_ || s_.position.board[m.from] == kEmpty) {
      WriteLine();
      return s_.MakeMoveToEntry(m, idx);
    }
    const MoveUndo undo = ApplyMove(s_.position, m);
    s_.CopyToPreviousHash();
    s_.ComputePositionHash();
    s_.book.PrefetchPositionEntries(s_.currentHash);
    const std::string text = MoveText(Move(m.from, undo.shownTarget, m.promotion));
    if (text.size() == 4 && TrimChars(s_.gameLine, " ").size() == s_.gameLine.size()) {
      PendingText& p = pending_.emplace_back();
      std::copy(text.begin(), text.end(), p.text.begin());
      p.added = LineLength() == 0 ? 4 : 5;
      pendingLength_ += p.added;
    } else {
      WriteLine();
      AppendMoveTextTo(s_.gameLine, text);
    }
    s_.SelectStoredEntry(idx);
    return undo;
  }

  // The length the game line has with the pending texts written.
  std::size_t LineLength() const { return s_.gameLine.size() + pendingLength_; }

  // Writes the pending move texts into the game line.
  void WriteLine() {
    for (const PendingText& p : pending_) AppendMoveTextTo(s_.gameLine, std::string_view(p.text.data(), p.text.size()));
    pending_.clear();
    pendingLength_ = 0;
  }

  // After a cancel: takes back every move still made, without any further operation step, so
  // the board ends where the run started.
  void Unwind() {
    while (!stack_.empty()) {
      if (stack_.back().walkingBelow) TakeBack(stack_.back());
      stack_.pop_back();
    }
    moves_.clear();
  }

  // Steps at a position after all its moves.
  void LeavePosition() {
    const Frame& f = stack_.back();
    if (op_ == kPgnMerge && request_.mergeHooks.afterPosition) request_.mergeHooks.afterPosition();
    if (visited_ == f.visitedAtEntry) ++leafCount_;
    if (LineLength() < kRefreshLineLength) {
      WriteLine();
      s_.view.main.sideText = s_.position.sideToMove == kBlack ? "Side: black" : "Side: white";
      s_.view.main.gameText = s_.gameLine;
      s_.DrawBoard();
      if (s_.ProcessEventsAndCheckCancel()) cancelled_ = true;
    }
    if (op_ == kExport) export_->WriteEndRecord();
    if (op_ == kMiniMax) minimaxResult_ = f.best > kNoResult ? -f.best : kNoResult;
    moves_.resize(f.firstMove);
    stack_.pop_back();
  }

  // "<game line> <move>", starting with the space at the first position of a game.
  void AppendEntryLine(std::uint16_t word) {
    WriteLine();
    text_ += TrimChars(s_.gameLine, kSpaces);
    text_ += ' ';
    AppendMoveText(text_, word);
    text_ += '\n';
  }

  Session& s_;
  const AnalysisRequest& request_;
  const AnalysisOperation op_;
  ExportWriter* export_;
  // Whether move texts may wait in pending_: nothing outside the walk reads the game line.
  const bool deferLine_;
  struct PendingText {
    std::array<char, 4> text{};
    std::uint8_t added = 0;  // characters it adds to the line: 4, or 5 with its space
  };
  std::vector<PendingText> pending_;
  std::size_t pendingLength_ = 0;
  std::string& text_;
  // One bit per entry, set when the walk first reaches it: a run only asks whether an entry was
  // reached, and a bit array stays in the cache where a counter per entry would not.
  std::vector<std::uint64_t> reached_;
  std::vector<Frame> stack_;
  std::vector<std::uint16_t> moves_;
  std::vector<std::uint16_t> keys_;     // scratch: the move key bytes of a position's entries
  std::vector<std::uint16_t> matched_;  // scratch: the moves found for them
  MoveList allMoves_;                   // scratch: all moves of a position
  std::int32_t visited_ = 0;
  std::int32_t leafCount_ = 0;
  std::int32_t minimaxResult_ = kNoResult;
  bool progressShown_ = false;
  bool cancelled_ = false;
};

bool RequestIsValid(const AnalysisRequest& r) {
  switch (r.operation) {
    case kFindComment: return r.comment >= 1 && r.comment <= 7;
    case kMiniMax: return r.jump >= 0 && r.jump <= 32767;
    case kExport: return !r.exportPath.empty();
    default: return r.operation >= kFindComment && r.operation <= kPgnMerge;
  }
}

// Merges staged insertions into the sorted book for the length of a run and opens the same
// number of batch levels again afterwards, so the caller's BeginBatch/EndBatch still pair up.
// The walk itself inserts nothing, and orphan removal needs the final order of the entries.
class BatchFlush {
 public:
  explicit BatchFlush(Book& book) : book_(book) {
    while (book_.inBatch()) {
      book_.EndBatch();
      ++depth_;
    }
  }
  ~BatchFlush() {
    for (int i = 0; i < depth_; ++i) book_.BeginBatch();
  }
  BatchFlush(const BatchFlush&) = delete;
  BatchFlush& operator=(const BatchFlush&) = delete;

 private:
  Book& book_;
  int depth_ = 0;
};

// The walk gave the window's input back; the editor's own boxes only when an entry stands behind
// them (none at a freshly set-up position, none when orphan removal took the shown entry away).
void EnableEditorForCurrentEntry(Session& session) {
  const std::int32_t current = session.book.currentEntry;
  session.SetEditorEnabled(current >= 0 && current < session.book.entryCount(), true);
}

}  // namespace

AnalysisResult ExecuteAnalysis(Session& session, const AnalysisRequest& request) {
  AnalysisResult result;
  if (!RequestIsValid(request)) return result;
  const AnalysisOperation op = request.operation;
  CancellableRun run(session);
  FrontEnd& fe = session.frontEnd();
  if (op != kPgnMerge) session.view.analysis.visible = true;

  ExportWriter exportFile;
  if (op == kExport) {
    const ExportWriter::Status status = exportFile.Open(request.exportPath);
    if (status == ExportWriter::Status::kExists) {
      fe.ShowMessage(kFileExistsMessage, Buttons::kOk);
      result.outcome = AnalysisOutcome::kRefused;
      return result;
    }
    if (status != ExportWriter::Status::kOk) {
      fe.ShowMessage(WithReason(kCannotWriteMessage, exportFile.reason()), Buttons::kOk);
      result.outcome = AnalysisOutcome::kFailed;
      return result;
    }
  }

  BatchFlush flush(session.book);
  BookWalker walker(session, request, op == kExport ? &exportFile : nullptr);
  // The walk generates moves in every position it passes; the board's drops and the list look
  // moves up in the list of the position shown, which the walk ends on again.
  const MoveList shownMoves = session.moveList;
  const bool cancelledBefore = session.ProcessEventsAndCheckCancel();
  session.SetEditorEnabled(false, false);
  // Every step of the walk makes its entry current; the editor still shows the entry that was
  // current before the run, so that is the one its edits must keep going to.
  const std::int32_t shownEntry = session.book.currentEntry;
  if (!cancelledBefore) walker.Run();
  session.book.currentEntry = shownEntry;
  session.moveList = shownMoves;
  session.SetEditorEnabled(true, false);

  result.leafCount = walker.leafCount();
  result.visitedEntries = walker.visited();
  std::string& text = request.reportTo != nullptr ? *request.reportTo : session.view.analysis.text;
  if (session.cancelRequested()) {
    // Nothing that needs the whole walk is done: no export file, no orphan removal.
    result.outcome = AnalysisOutcome::kInterrupted;
    text += "\nAnalysis cancelled!\n\n\n";
    if (walker.progressShown()) fe.Progress(kProgressCaption, walker.visited(), walker.visited());
    EnableEditorForCurrentEntry(session);
    return result;
  }
  result.outcome = AnalysisOutcome::kFinished;
  text += "\nAnalysis finished!\nLeafNodeCount: ";
  text += std::to_string(walker.leafCount());

  if (op == kExport) {
    result.exportRecords = exportFile.records();
    const ExportWriter::Status status = exportFile.Commit();
    if (status == ExportWriter::Status::kExists) {
      fe.ShowMessage(kFileExistsMessage, Buttons::kOk);
      result.outcome = AnalysisOutcome::kRefused;
    } else if (status != ExportWriter::Status::kOk) {
      fe.ShowMessage(WithReason(kCannotWriteMessage, exportFile.reason()), Buttons::kOk);
      result.outcome = AnalysisOutcome::kFailed;
    }
  }
  if (op == kRemoveOrphans) {
    result.orphansRemoved = session.book.Compact([&walker](std::int32_t i) { return walker.Reached(i); });
    text += '\n';
    text += std::to_string(result.orphansRemoved);
    text += " Orphans found and removed";
  }
  if (op == kMiniMax || op == kPgnMerge) {
    session.displayUpdatesOn = true;
    session.GenerateMoves();
  }
  text += "\n\n\n";
  // Short runs show no progress at all; a long one reports its end.
  if (walker.progressShown()) fe.Progress(kProgressCaption, walker.visited(), walker.visited());
  EnableEditorForCurrentEntry(session);
  return result;
}

}  // namespace vbm
