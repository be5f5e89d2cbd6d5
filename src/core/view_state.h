// Everything the windows show, as plain values. The core writes it; the front end only renders
// it and feeds user input back through the session's handlers.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "chess/position.h"
#include "core/book_move_rows.h"

namespace vbm {

struct StartViewState {
  std::string path = "Book.cob";  // tpath
  bool sortFrameVisible = false;  // frame_sort
  std::string sortCaption = "Sorting";
  std::string sortLabel;
  std::vector<std::string> recentPaths;  // the drop-down of tpath, newest first
};

struct BoardViewState {
  std::array<PieceCode, 64> shown{};                // piece shown by each square image; kEmpty = hidden
  bool lastMoveVisible = false;                     // pLine
  Square lineFrom = kNoSquare, lineTo = kNoSquare;  // the squares pLine joins
  bool flipped = false;                             // black at the bottom
  bool movingVisible = false;                       // IMoving, the piece being dragged
  PieceCode movingPiece = kEmpty;
  float movingLeft = 0, movingTop = 0;
  Square pickedSquare = kNoSquare;
  BoardViewState() { shown.fill(kEmpty); }
};

// The entry editor. Box order: Priority, Tournament Priority, Never, Tournament Never, Flag.
enum FlagBox { kBoxPriority = 0, kBoxTournamentPriority, kBoxNever, kBoxTournamentNever, kBoxFlag, kBoxComment };

struct EditorViewState {
  std::array<bool, 5> boxes{};
  int comment = 0;  // ecomment item 0..7
  std::string weightText;
  std::string valueText;
  bool weightErrorVisible = false;
  bool valueErrorVisible = false;
  std::string moveHashText;  // lmovehash
  bool enabled = false;      // the editor's own controls
};

// Check marks of the EditMove pop-up: Priority, Tournament Priority, Never, Tournament Never,
// Flag, Disable.
struct EditMoveChecks {
  std::array<bool, 6> checked{};
};

struct MainViewState {
  std::string hashText;                  // lhash
  std::string sideText = "Side: white";  // lside
  std::string lastMoveText = "Last Move: ";
  std::string gameText;  // tgame
  std::string fenText = std::string(kStartFen);
  // Lto: the rows of the list and their lines (always FormatListLines(listTable)); a selected
  // line index is a row index. Set both through ShowList.
  ListTable listTable;
  std::vector<std::string> listLines;
  int listSelected = -1;
  // View > Statistics: the list's statistics columns (on when the book has statistics).
  bool statisticsShown = false;
  // The names of the statistics columns, aligned with the list's lines; empty while they are off
  // or the position has no book move.
  std::string statisticsHeader;
  // The ECO code and name of the board's position, or of the last named position of the game
  // line; empty when none is known.
  std::string openingName;
  bool autoPriority = false;  // bAuto
  // The rest of the window's input: Lto, fen, Read Fen, tgame, Apply, Back, Auto Priority,
  // the menus Import, Export, Stats, Save, Engine, Analysis and the 64 squares.
  bool inputEnabled = true;
  EditMoveChecks editMoveChecks;
  // The one-line summary of the last import or clean-up, for the status bar; the serial grows
  // with every summary, so the same text twice is shown twice.
  std::string statusText;
  int statusSerial = 0;

  void ShowList(ListTable table) {
    listTable = std::move(table);
    listLines = FormatListLines(listTable);
  }
};

// The engine beside the board, written by the engine link.
struct EngineViewState {
  std::string name;         // the engine's "id name", for the title of its output; empty when not known
  bool runChecked = false;  // the check mark of Engine > Run
  bool sendCommandEnabled = true;
  std::deque<std::string> output;  // EOutput, line 0 (the newest) first
  // The line above the output: depth, score, speed and principal variation of the newest lines.
  std::string summary;
  bool hideCurrmoveLines = true;  // Engine > Hide currmove lines
  // An engine has given a number since "Run" was checked: INS may copy it.
  bool numberGiven = false;
  std::int32_t number = 0;  // the last number read from the engine's output
};

struct AnalysisViewState {
  bool visible = false;
  std::string text;  // tanalyse; only ever appended to
};

struct ViewState {
  StartViewState start;
  MainViewState main;
  BoardViewState board;
  EditorViewState editor;
  EngineViewState engine;
  AnalysisViewState analysis;
};

}  // namespace vbm
