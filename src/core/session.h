// The one owning object of the program. Every user command and every algorithm runs through it;
// the windows, the command-line program and the tests drive it alike.
//
// Who owns what:
// - The board state (BoardState: the position, its hash, the hash before the last move, the game
//   line and the FEN it starts from) is changed only by the set-ups and the moves below, which
//   keep its parts in step. Read it through position(), currentHash(), gameLine().
// - The book is the session's; book() reads it. Imports, the walk's visitors and the tests write
//   it only through the run context (run().writableBook(), run_context.h), the book's own
//   operations, which cannot reach the position.
// - The entry the editor belongs to (currentEntry) and the count of unsaved changes are the
//   session's. The book carries the entry's index along when entries move (Book::FollowIndex);
//   the runs set the entry and count their changes through the run context.
// - The session serves two roles. To the runs (the walk, the imports, the analyses, the audit) it
//   is a RunContext: the book's writes, the board's make and take-back, cancel and progress, and
//   what the run reports for the display. To the windows and booktool it is the model they
//   drive: the view state, the pointer, the editor and the list.
// - The view state (what the windows show) is written by the session's own operations and by the
//   few named ones below for the imports, analyses and windows; view() reads it. Its engine part
//   is written by the engine link and the windows through the named engine operations below.
// - `busy` and the display switch change only through the scope guards of session_guards.h and
//   run_guards.h (ScopedBusy, CancellableRun, ScopedDisplayOff, RunContext::DisplayOff), so every
//   run gives them back as it found them.
// - The undo history records every change of the book as a step: the session's own changes open
//   a ScopedUndoStep and name the entry they change; a run that writes the book through
//   the run context holds an UndoableRun, whose step compares the whole book.
//
// The session is single-threaded (the PGN reading and merge hand their work to threads of their
// own and take it back in order). Long runs call FrontEnd::ProcessPendingEvents at fixed points;
// the front end must not start another command while one is running (see busy()).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_stats.h"
#include "book/book_stats_file.h"
#include "book/book_store.h"
#include "chess/hash.h"
#include "chess/movegen.h"
#include "chess/moves.h"
#include "chess/position.h"
#include "core/board_state.h"
#include "core/book_move.h"
#include "core/edit_move_action.h"
#include "core/front_end.h"
#include "core/opening_names.h"
#include "core/run_context.h"
#include "core/undo_history.h"
#include "core/view_state.h"
#include "platform/file_lock.h"

namespace vbm {

// Receives the commands written to the engine (stop / position / go).
using EngineInput = std::function<void(const std::string&)>;

class Session {
 public:
  explicit Session(FrontEnd& frontEnd, std::int32_t bookCapacity = Book::kDefaultCapacity);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FrontEnd& frontEnd() { return frontEnd_; }
  // The session as the runs see it.
  RunContext& run() { return run_; }

  // ---- Reading the state --------------------------------------------------------------
  const Position& position() const { return board_.position(); }
  const Hash8& currentHash() const { return board_.hash(); }
  const Hash8& previousHash() const { return board_.previousHash(); }
  // Coordinate moves since the last set-up, castling as e1g1.
  const std::string& gameLine() const { return board_.gameLine(); }
  // The game line's length, without writing the move texts a walk lets wait.
  std::size_t gameLineLength() const { return board_.gameLineLength(); }
  // The FEN the game line starts from after Read Fen; empty for the standard start position.
  const std::string& setUpFen() const { return board_.setUpFen(); }
  // The moves of the position, as GenerateMoves listed them last.
  const BookMoveList& moveList() const { return moveList_; }
  const Book& book() const { return book_; }
  // The book entry the editor belongs to (-1: none); the book carries it to its entry's new place
  // when entries move.
  std::int32_t currentEntry() const { return currentEntry_; }
  // The changes counted since the load or the last save (see HasUnsavedChanges); booktool's Stats
  // shows whether there are any.
  std::int32_t unsavedChanges() const { return unsavedChanges_; }
  const ViewState& view() const { return view_; }
  const std::string& bookPath() const { return bookPath_; }
  // True while a long command runs; the front end refuses other input meanwhile.
  bool busy() const { return busy_; }
  // Off inside a ScopedDisplayOff: the view then stays as it is while the position changes.
  bool displayUpdatesOn() const { return displayOffScopes_ == 0; }
  // Set while the program itself fills the editor, so that its change handlers write nothing.
  bool suppressEditorEvents() const { return suppressEditorEvents_; }
  // Equal keys dropped by the last LoadBook (the first record of each key in file order is kept);
  // the start-up tells the user about them.
  std::int32_t loadedDuplicates() const { return loadedDuplicates_; }

  // ---- Replacing the book -------------------------------------------------------------
  // Revert to Saved, Open and New: the book read from its file takes the place of the one in
  // memory, with a history of its own. `droppedOnLoad` is the load's count of dropped duplicates,
  // which the book differs from its file by.
  void ReplaceBook(Book&& book, std::int32_t droppedOnLoad) {
    book_ = std::move(book);
    book_.FollowIndex(&currentEntry_);
    currentEntry_ = -1;
    unsavedChanges_ = droppedOnLoad;
    StartHistory();
    // No entry of the new book is behind the editor: it keeps no number of the old one.
    ClearEditor();
    LoadStats();
  }

  // ---- Game statistics beside the book (BOOK.stats) ---------------------------------
  // Read with the book, written after it by SaveBook; empty when the book has none. The file's
  // body is checked on a worker while the book opens: asking for the statistics waits for it.
  const BookStats& stats() {
    SettleStats();
    return *stats_;
  }
  // Waits for the check of the statistics file read with the book and takes its outcome: the
  // statistics, or the file's refusal (a message, and the list's statistics switched off).
  void SettleStats();
  // Adds an import's statistics (ascending keys, one item per key). Inside an undo step (the
  // import's run) Undo takes them back with the book's changes.
  void AddStats(std::vector<BookStats::Item> items);
  // View > Statistics: shows or hides the list's statistics columns and rebuilds the list.
  void SetStatisticsShown(bool on);
  // Where the list finds the engine's score of a position (the side to move's view) for the book
  // at `bookPath`; without one the engine column stays empty.
  using EngineValueLookup = std::function<std::optional<int>(const std::string& bookPath, const Hash8& position)>;
  void SetEngineValueLookup(EngineValueLookup lookup) { engineValueLookup_ = std::move(lookup); }
  // The named positions (ECO code and name by position hash as KeyNumber reads it), read at
  // start-up; the opening's name follows the board.
  void SetOpeningNames(std::shared_ptr<const OpeningNames> names);
  // The name of the board's position, or of the last named position of the game line.
  std::string OpeningNameOfBoard() const;

  // ---- Undo and Redo ------------------------------------------------------------------
  // The history is kept only where a user can take changes back (the windows); it starts empty.
  void EnableUndo(bool on) { history_.SetEnabled(on); }
  void SetUndoMemoryBound(std::size_t bytes) { history_.SetMemoryBound(bytes); }
  const UndoHistory& undoHistory() const { return history_; }
  bool canUndo() const { return !busy_ && history_.canUndo(); }
  // Whether the book differs from its file: the title's `*`, Stats and the questions before the
  // book is left. With the history on, the book is back at its saved state exactly when the
  // history stands where it stood at the load or the last save, since a step that changes no byte
  // is no step: a move already in the book, or a known line replayed, changes nothing. Without
  // the history (or inside a step), any counted change.
  bool HasUnsavedChanges() const;
  bool canRedo() const { return !busy_ && history_.canRedo(); }
  // Edit > Undo and Redo: the book as before the last step, or as after the last step taken
  // back. The unsaved mark follows: none when the book is back at its saved state. The board
  // stays; the list and the editor show the book as it is now (the editor stays on its entry
  // while it is there). False when there is nothing to do or a command is running.
  bool Undo();
  bool Redo();
  // Entries put into the book without a step (the PGN window's readings before Add to Book):
  // takes those of `keys` (ascending) out again with the unsaved changes they counted. Unless the
  // book was saved since `savesBefore` (saveCount()), it is then as before they came; a book
  // loaded since `booksBefore` (bookCount()) is not the one they were put in and is left alone.
  void TakeBackUnrecordedEntries(const std::vector<std::uint64_t>& keys, std::uint64_t savesBefore,
                                 std::uint64_t booksBefore);
  std::uint64_t saveCount() const { return history_.saveCount(); }
  std::uint64_t bookCount() const { return history_.bookCount(); }

  // ---- Cancelling a long run ---------------------------------------------------------
  // The run context keeps the state; the front end offers Cancel and asks for it here.
  bool cancellable() const { return run_.cancellable(); }
  void RequestCancel() { run_.RequestCancel(); }
  bool cancelRequested() const { return run_.cancelRequested(); }

  // ---- Start-up and the book file -----------------------------------------------------
  // The main window's start-up: lays out the board, loads the book at `path` (progress in the
  // start window's frame) and sets up the position from the FEN box. Returns false (after the
  // front end has shown the error) when the book could not be loaded.
  bool StartUp(const std::string& path);
  // Loads the book file at bookPath(), or at `path`, which becomes the book path.
  bool LoadBook();
  bool LoadBook(const std::string& path);
  void SetBookPath(std::string path) { bookPath_ = std::move(path); }
  // Book > Save: the book, then its statistics (so these are never newer than the book). A failed
  // statistics save leaves the book counted as unsaved.
  bool SaveBook();
  // Holding the book against other writers (book_lock.h). With SetLocksBook (the window), the
  // book is locked from its load (start-up, Open, New) until another one takes its place or the
  // session ends; a book another program holds is opened read-only after a question, or not at
  // all. booktool takes the lock itself and hands it over with HoldBookLock.
  void SetLocksBook(bool on) { locksBook_ = on; }
  void HoldBookLock(FileLock lock, std::string path);
  // The window closes its book: another program may write it from now on.
  void ReleaseBookLock() { bookLock_.Release(); }
  // Opened read-only: every save is refused with a message.
  bool readOnly() const { return readOnly_; }
  enum class BookClaim { kWritable, kReadOnly, kRefused };
  // Takes the lock of the book at `path` into `lock` when the session locks books; when another
  // program holds it, asks whether to open it read-only (kReadOnly) or not (kRefused).
  BookClaim ClaimBook(const std::string& path, FileLock& lock);
  // The claimed book at `path` is now the session's.
  void TakeBookClaim(BookClaim claim, FileLock lock, std::string path);
  std::string StatsText() const;  // Book > Stats
  // Book > Close and the window closed: true when the program may end. With unsaved changes the
  // user is asked; Discard leaves without saving, Save saves and leaves (a failed save stays),
  // Cancel (the default) stays.
  bool MayLeave();

  // ---- Position set-up ----------------------------------------------------------------
  void SetStartPosition();  // no display work: the importers' set-up
  bool ReadFen();           // from view().main.fenText; "Wrong Fen!" on malformed text
  void ReadFenClicked();
  // Puts the FEN of the position on the board on the clipboard, with the halfmove clock and the
  // move number counted along the game line.
  void CopyFen();

  // ---- Hashes -------------------------------------------------------------------------
  // Nothing for a move from an empty square, after "Error: Gameline copied to clipboard!".
  std::optional<Hash8> ComputeMoveHash(std::uint16_t moveWord);

  // ---- The book -----------------------------------------------------------------------
  // Finds or creates the entry of the pair, makes it current and counts one change. Returns its
  // index, or nothing when a full book refused it (after the full-book message; the current
  // entry stays as it was).
  std::optional<std::int32_t> StoreEntry(const Hash8& positionHash, const Hash8& moveHash);
  void ShowEntry();
  // Import batches: insertions are staged and merged when the outermost batch ends.
  void BeginBatch() { book_.BeginBatch(); }
  void EndBatch() { book_.EndBatch(); }

  // ---- Moves --------------------------------------------------------------------------
  void GenerateMoves();
  std::optional<int> FindMoveBySquares(int from, int to) const;
  // Plays the move, appends it to the game line and, with `storeInBook`, stores its entry.
  // Returns what UnmakeMove needs to take it back.
  BoardMove MakeMove(Move move, bool storeInBook = false) { return MakeMoveChecked(move, storeInBook).undo; }
  // The same, with what became of the move: whether its square held a piece and which entry
  // stored it.
  MadeMove MakeMoveChecked(Move move, bool storeInBook);
  // MakeMove storing into `entry`, the existing entry the move's key is known to have (a walk
  // found it): the same steps without looking the key up again. `undo` receives what UnmakeMove
  // needs.
  void MakeMoveToEntry(Move move, std::int32_t entry, BoardMove& undo) {
    bool pieceMoved = true;
    MakeMoveStoring(move, true, entry, undo, pieceMoved);
  }
  // Takes back `move`, the last move made and not taken back: the position, its hashes and the
  // game line are as they were before it.
  void UnmakeMove(const BoardMove& move) {
    board_.TakeBack(move);
    if (displayUpdatesOn()) view_.main.gameText = gameLine();
  }
  // Plays the move of list entry `index`, storing it. False when there is no such entry or the
  // move is illegal (after "Illegal Move!").
  bool PlayListMove(int index);
  // Replays the game line from the position it starts from (the last FEN read, else the standard
  // start position), storing every move. False when the line could not be replayed or a move of
  // it was not stored (after the message).
  bool ReplayGameLine();
  bool ApplyGameLineText();  // tgame -> game line -> replay; false as ReplayGameLine
  void TakeBackText();       // drops the last move of tgame, then replays
  void BuildBookMoveList();

  // ---- Board view ---------------------------------------------------------------------
  void LayOutBoard();
  void DrawBoard();
  void PointerPressed(int s, float x, float y);
  void PointerMoved(int s, float x, float y);
  // A pawn dropped on its last rank asks the front end for the piece (FrontEnd::ChoosePromotion).
  void PointerReleased(int s, float x, float y);
  // Turns the board round (black at the bottom) or back; the last-move line follows.
  void SetBoardFlipped(bool flipped);
  // A long run passing a shallow position: the side, the game line and the board show it.
  void ShowPositionInRun();

  // ---- Book move list -----------------------------------------------------------------
  void SelectListLine(int line) { view_.main.listSelected = line; }
  // The move list index of the move on list line `line`, if that line shows a move of the
  // position (the list is regenerated once when the move is not in it).
  std::optional<int> MoveIndexOfListLine(int line);
  // A press on the selected line: true when the EditMove pop-up opens for it (its check marks
  // are in view().main.editMoveChecks).
  bool ListPointerPressed();
  void ListDoubleClicked();
  // Shows `table` as the book move list, the selection staying as it is: a text import's running
  // count, or rows the position's own list would not build.
  void ShowList(ListTable table) { view_.main.ShowList(std::move(table)); }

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
  void SetAutoPriority(bool on) { view_.main.autoPriority = on; }
  // The texts typed into the game-line and FEN boxes; Apply, Back and Read Fen act on them.
  void SetGameText(std::string text) { view_.main.gameText = std::move(text); }
  void SetFenText(std::string text) { view_.main.fenText = std::move(text); }
  void ApplyGameLine() { ApplyGameLineText(); }
  void TakeBackMove() { TakeBackText(); }

  // ---- Menus --------------------------------------------------------------------------
  // An EditMove pop-up command on the selected move; a value that names no command does nothing.
  // Delete of a book move with book moves below it asks first (DeleteQuestion, Yes / No).
  void EditMoveCommand(EditMoveAction action);

  // ---- Analysis window, status bar and start window -----------------------------------
  void ShowAnalysisWindow() { view_.analysis.visible = true; }
  void HideAnalysisWindow() { view_.analysis.visible = false; }
  // The analysis text is appended to; only the binary import shows its count in its place.
  void AppendAnalysisText(std::string_view text) { view_.analysis.text += text; }
  void ReplaceAnalysisText(std::string text) { view_.analysis.text = std::move(text); }
  // The one-line summary of an import or clean-up, for the status bar.
  void ShowStatusLine(const std::string& line);
  void SetStartPath(std::string path) { view_.start.path = std::move(path); }
  void SetRecentPaths(std::vector<std::string> paths) { view_.start.recentPaths = std::move(paths); }
  // The start window's frame while a book loads; hidden, and hidden with the caption and label it
  // had before the load.
  void ShowLoadFrame(std::string caption);
  void HideLoadFrame();
  void ResetLoadFrame();

  // ---- Engine -------------------------------------------------------------------------
  // The engine's part of the view (view().engine): the output list, the check mark of Run, Send
  // Command and the engine's last number. The engine link and the windows change it only here.
  void SetEngineName(std::string name) { view_.engine.name = std::move(name); }
  void SetEngineRunChecked(bool checked) { view_.engine.runChecked = checked; }
  void SetEngineSendCommandEnabled(bool enabled) { view_.engine.sendCommandEnabled = enabled; }
  void ClearEngineOutput() { view_.engine.output.clear(); }
  // Lets `add` put the engine's new lines into the output list (newest first).
  void AddEngineOutput(const std::function<void(std::deque<std::string>& output)>& add) { add(view_.engine.output); }
  void SetEngineSummary(std::string summary) { view_.engine.summary = std::move(summary); }
  void SetHideCurrmoveLines(bool hide) { view_.engine.hideCurrmoveLines = hide; }
  // The engine's last number, which INS copies; forgotten when a new run starts.
  void SetEngineNumber(std::int32_t number) {
    view_.engine.number = number;
    view_.engine.numberGiven = true;
  }
  void ForgetEngineNumber() { view_.engine.numberGiven = false; }
  // Where SendPosition writes; unset without a link.
  void SetEngineInput(EngineInput input) { engineInput_ = std::move(input); }
  // Clears the engine output and sends the current position to the engine input (stop,
  // position, go infinite).
  void SendPosition();
  // "position startpos moves GAMELINE", or "position fen FEN[ moves GAMELINE]" after a set-up
  // from another position.
  std::string PositionCommand() const;

 private:
  void ShowMessage(const std::string& text) { frontEnd_.ShowMessage(text, Buttons::kOk); }
  void ResetGameLine();
  // Sets up `position` as a FEN read does; the game line starts there, from `setUpFen`.
  void SetUpBoard(const Position& position, std::string setUpFen);
  // The position the game line starts from.
  Position LineStart() const;
  // Shows "Illegal Move!" and returns true when `move` leaves the mover's king attacked or castles
  // out of or across check: every move played is stored, and the book keeps only legal ones.
  bool RefuseIllegalMove(const Move& move);
  // Replays `line` as ReplayGameLine does.
  bool ReplayLine(const std::string& line);
  void ShowPositionHash();
  void ShowLastMoveLine(int from, int to);
  void HideLastMoveLine();
  // StoreEntry's steps once the entry is found: makes it current and counts one change.
  void SelectStoredEntry(std::int32_t index);
  // MakeMoveChecked's steps; `knownEntry` >= 0 is the entry the move stores into, already looked
  // up. `undo` is written in place, as a walk makes millions of moves.
  std::optional<std::int32_t> MakeMoveStoring(Move move, bool storeInBook, std::int32_t knownEntry, BoardMove& undo,
                                              bool& pieceMoved);

  // Reads BOOK.stats for the book in memory; a refused file is named in a message and the book
  // goes on without statistics.
  void LoadStats();
  // Takes the statistics file opened for the book just read: refused, absent, or being checked.
  void OpenStats(StatsFileReading reading, StatsLoadResult opened, std::string error);
  // The statistics columns of the list's book rows, when they are shown.
  void AddEvidenceToList(ListTable& table);
  // A new history for the book just loaded; its saved state is the file's when nothing changed.
  void StartHistory() {
    history_.Reset();
    lostEditorEntry_.reset();
    if (unsavedChanges_ > 0) history_.ForgetSavedState();
  }
  // A drop on the last rank: the list index of the promotion the front end chose (the one listed
  // first, `listed`, when it offers no choice), or nothing when the choice was cancelled.
  std::optional<int> ChosenPromotion(int listed);
  // Delete's question, when the move's entry has book moves below it; true to go on.
  bool DeleteConfirmed(const Move& move, const Hash8& moveHash);
  // Undo or Redo, then the view of the book as it is now.
  bool StepHistory(bool back);
  // The view after the book changed under the board: the list and the editor.
  void ShowBookChanged();
  // Empties and disables the editor, whose entry is gone.
  void ClearEditor();

  friend class ScopedBusy;
  friend class CancellableRun;
  friend class ScopedDisplayOff;
  friend class ScopedUndoStep;
  friend class UndoableRun;
  friend class RunContext;

  FrontEnd& frontEnd_;
  BoardState board_;
  BookMoveList moveList_;
  Book book_;
  std::int32_t currentEntry_ = -1;
  std::int32_t unsavedChanges_ = 0;
  SharedBookStats stats_ = std::make_shared<BookStats>();
  // The book's statistics file was refused: a save leaves it be while none are kept.
  bool statsRefused_ = false;
  // The statistics file's body while it is checked; SettleStats takes its outcome.
  StatsFileReading statsReading_;
  EngineValueLookup engineValueLookup_;
  std::shared_ptr<const OpeningNames> openingNames_;
  UndoHistory history_;
  // The entry the editor showed when an Undo or Redo took it out of the book, with the game line
  // of the board then: a later step that brings the entry back shows it again, as long as the
  // board has not moved on.
  struct LostEditorEntry {
    EntryKey key;
    std::string gameLine;
  };
  std::optional<LostEditorEntry> lostEditorEntry_;
  ViewState view_;
  std::string bookPath_;
  FileLock bookLock_;
  std::string claimedPath_;  // the book bookLock_ is about
  bool locksBook_ = false;
  bool readOnly_ = false;
  EngineInput engineInput_;
  std::int32_t loadedDuplicates_ = 0;
  bool suppressEditorEvents_ = false;
  bool busy_ = false;
  int displayOffScopes_ = 0;  // nested ScopedDisplayOff guards
  RunContext run_{*this};
};

}  // namespace vbm
