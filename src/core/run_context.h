// What a long run (the book walk, the imports, the analyses, the engine audit) may do to the
// session, and nothing more: read and write the book, make and take back moves on the board, let
// events run and stop on a cancel, report progress, and tell the session what it should show.
// How it is shown (the board, the editor, the analysis text) stays the session's affair.
//
// The session owns one run context and hands it to the runs (Session::run()). The book is written
// only through writableBook(): inside an UndoableRun the run's undo step compares the whole book,
// so whatever is written here is taken back with the run.
//
// The walk's layer sees this header and core/board_state.h, not the session's (the vbm_run
// library in src/core/CMakeLists.txt).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_store.h"
#include "chess/hash.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "book/book_stats.h"
#include "core/board_state.h"
#include "core/front_end.h"

namespace vbm {

class Session;

// The message of a new entry that a full book cannot take.
inline constexpr const char* kFullBookMessage = "Saving the new position not possible! Max storage reached!";

// What making a move did besides moving: whether its square held a piece (else the message
// "Error: Gameline copied to clipboard!" was shown) and, for a move to be stored, the index of its
// entry (nothing when not stored or when a full book refused it, after the full-book message).
struct MadeMove {
  BoardMove undo;
  bool pieceMoved = true;
  std::optional<std::int32_t> storedEntry;
};

class RunContext {
 public:
  explicit RunContext(Session& session) : session_(session) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // ---- What the run works on ------------------------------------------------------------
  const Book& book() const;
  const Position& position() const;
  const Hash8& currentHash() const;
  std::size_t gameLineLength() const;
  // The moves played from where the game line starts, and the FEN it starts from (empty: the
  // initial position).
  const std::string& gameLine() const;
  // The position before the last move made: the key of the move's entry goes with it.
  const Hash8& previousHash() const;
  const std::string& setUpFen() const;
  // The book's file (empty: a new book) and its statistics.
  const std::string& bookPath() const;
  const BookStats& stats() const;

  // ---- Writing the book -----------------------------------------------------------------
  // The book's own operations: entries' fields, insertion, deletion, batches. The position and
  // its hashes are out of its reach.
  Book& writableBook();
  // The entry the editor belongs to (-1: none); the book carries it along when entries move.
  std::int32_t currentEntry() const;
  void SetCurrentEntry(std::int32_t index);
  // Adds games' statistics to those the book keeps beside it.
  void AddStats(std::vector<BookStats::Item> items);
  // Adds the run's changes of the book to the session's count of unsaved changes.
  void CountChanges(std::int64_t count);
  // Sets the count outright: a test's book stands for one as loaded, or as changed.
  void SetUnsavedChanges(std::int32_t count);

  // ---- The board ------------------------------------------------------------------------
  // Nothing for a move from an empty square, after "Error: Gameline copied to clipboard!".
  std::optional<Hash8> ComputeMoveHash(std::uint16_t moveWord);
  // Makes the move storing into `entry`, the existing entry the move's key is known to have;
  // `undo` receives what UnmakeMove needs.
  void MakeMoveToEntry(Move move, std::int32_t entry, BoardMove& undo);
  // Takes back the last move made and not taken back.
  void UnmakeMove(const BoardMove& move);
  // Plays the move, appends it to the game line and, with `storeInBook`, stores its entry, as the
  // session's own moves do.
  MadeMove MakeMoveChecked(Move move, bool storeInBook);
  // Finds or creates the entry of the pair, makes it current and counts one change; nothing when
  // a full book refused it (after the full-book message).
  std::optional<std::int32_t> StoreEntry(const Hash8& positionHash, const Hash8& moveHash);
  // The Auto Priority box: whether a stored move's weight follows the book's priority rules.
  bool autoPriority() const;
  void SetAutoPriority(bool on);
  // Sets up the standard initial position with an empty game line and no display work: an
  // import's set-up before each line.
  void SetStartPosition();
  // Sets up the standard start position as a FEN read does, with what the display shows of it.
  void EndAtStartPosition();

  // ---- Cancel and progress --------------------------------------------------------------
  // A run that can be stopped is going (it holds a CancellableRun): the front end offers Cancel.
  bool cancellable() const { return cancellableRuns_ > 0; }
  // Cancel, Escape or leaving the program: the running run stops at its next event check, with
  // what it has done so far kept. Nothing happens when no run can be stopped.
  void RequestCancel() {
    if (cancellable()) cancelRequested_ = true;
  }
  bool cancelRequested() const { return cancelRequested_; }
  // The event check of a long run: lets pending window events run (a Cancel click among them),
  // then tells whether the run must stop. The first check of a run always lets them run, later
  // ones only once the front end's event interval has passed: a fast run passes a check at
  // nearly every step, and repainting the windows that often would cost more than the run.
  bool ProcessEventsAndCheckCancel();
  // Progress of a long run: `done` of `total` units (total 0 when unknown).
  void Progress(const std::string& what, std::int64_t done, std::int64_t total);

  // ---- Messages and questions -----------------------------------------------------------
  // The run's messages, questions and progress go to the session's front end.
  FrontEnd& frontEnd();

  // ---- What the run reports for the display ----------------------------------------------
  // Holds the display as it is while the run moves (as ScopedDisplayOff does for the session).
  class DisplayOff {
   public:
    explicit DisplayOff(RunContext& run) : run_(run) { run_.SuspendDisplay(); }
    ~DisplayOff() { run_.ResumeDisplay(); }
    DisplayOff(const DisplayOff&) = delete;
    DisplayOff& operator=(const DisplayOff&) = delete;

   private:
    RunContext& run_;
  };
  // Whether the display follows the board (no DisplayOff or ScopedDisplayOff is held).
  bool displayUpdatesOn() const;
  // The run passes a position worth showing, or is back on the one it started from.
  void RefreshShownPosition();
  // The window's input is off while the run walks, and back on when it is done.
  void SetInputOn(bool on);
  // The run is over and its current entry is the one the editor belongs to: the editor's own
  // boxes follow whether an entry stands behind it.
  void ShownEntryChanged();
  // Appends to the run's report (the analysis text).
  void AppendReport(std::string_view text);
  // The report as it stands, what earlier runs wrote included.
  const std::string& reportText() const;
  // The report becomes `text` alone (a running count in place of the report).
  void ReplaceReport(std::string text);
  // The run's report is to be seen: the analysis window opens.
  void ShowReport();
  // The book's values changed under the board: the move list shows them.
  void RefreshMoveList();
  // The move list shows one line, the run's running count, with no line selected.
  void ShowListNote(const std::string& text);
  void ClearListSelection();

 private:
  friend class CancellableRun;
  friend class UndoableRun;

  void SuspendDisplay();
  void ResumeDisplay();

  Session& session_;
  int cancellableRuns_ = 0;  // nested CancellableRun guards
  bool cancelRequested_ = false;
  std::chrono::steady_clock::time_point nextEventCheck_{};  // when events may run again in a run
};

}  // namespace vbm
