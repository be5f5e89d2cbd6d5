// The one owning object of the program: the current position, its move list and game line, the
// hashes, the book and what the windows show. Every user command and every algorithm runs
// through it; the windows, the command-line program and the tests drive it alike.
//
// The session is single-threaded. Long runs call FrontEnd::ProcessPendingEvents at fixed points;
// the front end must not start another command while one is running (see `busy`).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "book/book_store.h"
#include "chess/hash.h"
#include "core/edit_move_action.h"
#include "core/front_end.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "core/view_state.h"

namespace vbm {

// The message of a new entry that a full book cannot take.
inline constexpr const char* kFullBookMessage = "Saving the new position not possible! Max storage reached!";

// What a press on the book move list asks the front end to do.
struct ListPress {
  bool openMenu = false;
  float menuX = 0, menuY = 0;  // layout units, relative to the list's top-left corner
};

// What making a move did besides moving: whether its square held a piece (else the message
// "Error: Gameline copied to clipboard!" was shown) and, for a move to be stored, the index of its
// entry (nothing when not stored or when a full book refused it, after the full-book message).
struct MadeMove {
  MoveUndo undo;
  bool pieceMoved = true;
  std::optional<std::int32_t> storedEntry;
};

class Session {
 public:
  explicit Session(FrontEnd& frontEnd, std::int32_t bookCapacity = Book::kDefaultCapacity);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FrontEnd& frontEnd() { return frontEnd_; }

  // ---- Program state ------------------------------------------------------------------
  Position position;
  MoveList moveList;
  std::string gameLine;  // coordinate moves since the last set-up, castling as e1g1
  Hash8 currentHash{};
  Hash8 previousHash{};
  Book book;
  bool displayUpdatesOn = false;
  bool suppressEditorEvents = false;
  std::string bookPath;
  std::int32_t engineNumber = 0;  // the last number read from the engine's output
  // The FEN of the position the game line starts from, when that is not the standard start
  // position (empty then): after Read Fen the engine must be told that position.
  std::string setUpFen;
  ViewState view;
  // True while a long command runs; the front end refuses other input meanwhile.
  bool busy = false;
  // Receives the commands written to the engine (stop / position / go); unset without a link.
  std::function<void(const std::string&)> engineInput;

  // ---- Cancelling a long run ---------------------------------------------------------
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
  bool ProcessEventsAndCheckCancel() {
    if (std::chrono::steady_clock::now() >= nextEventCheck_) {
      frontEnd_.ProcessPendingEvents();
      // Counted from the end of the painting, so a slow window still leaves the run its time.
      nextEventCheck_ = std::chrono::steady_clock::now() + frontEnd_.EventInterval();
    }
    return cancelRequested_;
  }

  // ---- Start-up and the book file -----------------------------------------------------
  // The main window's start-up: lays out the board, loads the book at `path` (progress in the
  // start window's frame), turns display updates on and sets up the position from the FEN box.
  // Returns false (after the front end has shown the error) when the book could not be loaded.
  bool StartUp(const std::string& path);
  bool LoadBook();
  bool SaveBook();                // Book > Save
  std::string StatsText() const;  // Book > Stats
  // Book > Close and the window closed: true when the program may end. With unsaved changes the
  // user is asked; OK leaves without saving, Save saves and leaves (a failed save stays), Cancel
  // (the default) stays.
  bool MayLeave();
  // Equal keys dropped by the last LoadBook (the first record of each key in file order is kept);
  // the start-up tells the user about them.
  std::int32_t loadedDuplicates = 0;

  // ---- Position set-up ----------------------------------------------------------------
  void ClearBoard();
  void SetStartPosition();  // no display work: the importers' set-up
  bool ReadFen();           // from view.main.fenText; "Wrong Fen!" on malformed text
  void ReadFenClicked();
  // Puts the FEN of the position on the board on the clipboard.
  void CopyFen();

  // ---- Hashes -------------------------------------------------------------------------
  void ComputePositionHash();
  void CopyToPreviousHash() { previousHash = currentHash; }
  // Nothing for a move from an empty square, after "Error: Gameline copied to clipboard!".
  std::optional<Hash8> ComputeMoveHash(std::uint16_t moveWord);

  // ---- The book -----------------------------------------------------------------------
  // Finds or creates the entry of the pair, makes it current and counts one change. Returns its
  // index, or nothing when a full book refused it (after the full-book message; the current
  // entry stays as it was).
  std::optional<std::int32_t> StoreEntry(const Hash8& positionHash, const Hash8& moveHash);
  void ShowEntry();
  // StoreEntry's steps once the entry is found: makes it current and counts one change.
  void SelectStoredEntry(std::int32_t index);
  // Import batches: insertions are staged and merged when the outermost batch ends.
  void BeginBatch() { book.BeginBatch(); }
  void EndBatch() { book.EndBatch(); }

  // ---- Moves --------------------------------------------------------------------------
  void GenerateMoves();
  std::optional<int> FindMoveBySquares(int from, int to) const;
  // Plays the move, appends it to the game line and, with `storeInBook`, stores its entry.
  // Returns what UnmakeMove needs to take it back.
  MoveUndo MakeMove(Move move, bool storeInBook = false) { return MakeMoveChecked(move, storeInBook).undo; }
  // The same, with what became of the move: whether its square held a piece and which entry
  // stored it.
  MadeMove MakeMoveChecked(Move move, bool storeInBook);
  // MakeMove storing into `entry`, the existing entry the move's key is known to have (a walk
  // found it): the same steps without looking the key up again.
  MoveUndo MakeMoveToEntry(Move move, std::int32_t entry);
  void UnmakeMove(const MoveUndo& undo);
  void PlayListMove(int index);
  // False when the line could not be replayed or a move of it was not stored (after the message).
  bool ReplayGameLine();
  void ResetGameLine();
  bool ApplyGameLineText();  // tgame -> game line -> replay; false as ReplayGameLine
  void TakeBackText();       // drops the last move of tgame, then replays
  void BuildBookMoveList();

  // ---- Board view ---------------------------------------------------------------------
  void LayOutBoard();
  void DrawBoard();
  void ShowLastMoveLine(int from, int to);
  void HideLastMoveLine();
  void PointerPressed(int s, float x, float y);
  void PointerMoved(int s, float x, float y);
  void PointerReleased(int s, float x, float y);
  // Turns the board round (black at the bottom) or back; the last-move line follows.
  void SetBoardFlipped(bool flipped);

  // ---- Book move list -----------------------------------------------------------------
  // The move list index of the move on list line `line`, if that line shows a move of the
  // position (the list is regenerated once when the move is not in it).
  std::optional<int> MoveIndexOfListLine(int line);
  ListPress ListPointerPressed(float x, float y);
  void ListDoubleClicked();

  // ---- Entry editor -------------------------------------------------------------------
  void SetEditorEnabled(bool enabled, bool editorOnly);
  // A change of one of the five boxes or of the comment list, by the user or by the program:
  // like a window control, it runs FlagBoxChanged only when the state really changes.
  void SetFlagBox(int box, bool checked);
  void SetComment(int comment);
  void SetWeightText(const std::string& text);  // runs WeightTextChanged
  void SetValueText(const std::string& text);   // runs ValueTextChanged
  void FlagBoxChanged(int box);
  void WeightTextChanged();
  void ValueTextChanged();
  void InsertEngineNumber();
  void ApplyGameLine() { ApplyGameLineText(); }
  void TakeBackMove() { TakeBackText(); }

  // ---- Menus --------------------------------------------------------------------------
  // An EditMove pop-up command on the selected move; a value that names no command does nothing.
  void EditMoveCommand(EditMoveAction action);

  // Clears the engine output and sends the current position to the engine input (stop,
  // position, go infinite).
  void SendPosition();
  // "position startpos moves GAMELINE", or "position fen FEN[ moves GAMELINE]" after a set-up
  // from another position.
  std::string PositionCommand() const;

 private:
  void ShowMessage(const std::string& text) { frontEnd_.ShowMessage(text, Buttons::kOk); }

  friend class CancellableRun;

  FrontEnd& frontEnd_;
  int cancellableRuns_ = 0;  // nested CancellableRun guards
  bool cancelRequested_ = false;
  std::chrono::steady_clock::time_point nextEventCheck_{};  // when events may run again in a run
  // MakeMoveChecked; `knownEntry` >= 0 is the entry the move stores into, already looked up.
  MadeMove MakeMoveStoring(Move move, bool storeInBook, std::int32_t knownEntry);
  // Hashes each position from the one hashed before (the walks hash every position they enter).
  PositionHasher positionHasher_;
};

}  // namespace vbm
