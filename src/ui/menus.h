// The menu bar (Book, Edit, Engine, Analysis, Position) and the EditMove pop-up of the book move
// list.
#pragma once

#include <QAction>
#include <QMenu>
#include <array>

#include "analysis/run_analysis.h"
#include "core/edit_move_action.h"

class QMenuBar;
class QWidget;

namespace vbm {

struct MainMenus {
  QMenu* book = nullptr;
  QAction* newBook = nullptr;   // New…: another, empty book
  QAction* openBook = nullptr;  // Open…: another book
  QMenu* import = nullptr;
  QAction* importAlgebraic = nullptr;  // bImport 0
  QAction* importBinary = nullptr;     // bImport 1
  QAction* importPgn = nullptr;        // bImport 2
  QAction* importPolyglot = nullptr;
  QMenu* exportMenu = nullptr;
  QAction* exportBook = nullptr;  // bExport: the export file of the book tree
  QAction* exportPolyglot = nullptr;
  QAction* exportPolyglotTournament = nullptr;  // the same with the tournament shares
  QAction* save = nullptr;                      // bSave
  QAction* saveAs = nullptr;                    // Save As…
  QAction* revert = nullptr;                    // Revert to Saved
  QAction* stats = nullptr;                     // bStats
  QAction* close = nullptr;                     // bEnd
  QMenu* edit = nullptr;
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QMenu* engine = nullptr;
  QAction* engineRun = nullptr;     // bEngine 0, checkable
  QAction* sendCommand = nullptr;   // bEngine 1
  QAction* chooseEngine = nullptr;  // Choose Engine…: the program Run starts
  QMenu* analysis = nullptr;
  QAction* analysisWindow = nullptr;  // bAnalyse 0
  // bAnalyse 2..8 in menu order: Find Comment, Find Flag, Find Disabled, MiniMax,
  // Find Position (Hash), Find Position/Move (Hash), Remove Orphans.
  std::array<QAction*, 7> analyses{};
  QAction* findWeakMoves = nullptr;  // Find Weak Moves…: by the book's game statistics
  QMenu* view = nullptr;
  QAction* statistics = nullptr;  // checkable: the list's statistics columns
  QMenu* position = nullptr;
  QAction* flipBoard = nullptr;  // checkable: black at the bottom
  QAction* copyFen = nullptr;
};

// The analysis operation run by bAnalyse 2..8, in menu order.
inline constexpr std::array<AnalysisOperation, 7> kAnalysisOperations = {
    AnalysisOperation::kFindComment,  AnalysisOperation::kFindFlag,     AnalysisOperation::kFindDisabled,
    AnalysisOperation::kMiniMax,      AnalysisOperation::kFindPosition, AnalysisOperation::kFindPositionMove,
    AnalysisOperation::kRemoveOrphans};

MainMenus BuildMainMenus(QMenuBar* bar);

// The EditMove pop-up. Each command's action carries its EditMoveAction value (2..12) as data; the
// five flag entries and "Disable" are checkable, in that order in `checks`.
struct EditMoveMenu {
  QMenu* menu = nullptr;
  std::array<QAction*, 6> checks{};  // Priority, Tournament Priority, Never, Tournament Never, Flag, Disable
};

EditMoveMenu BuildEditMoveMenu(QWidget* parent);

// Gives every entry of the menu (and of its submenus) that has none a keyboard mnemonic: the first
// letter of one of its words not yet taken in that menu, else any such letter of its caption.
void AssignMnemonics(const QList<QAction*>& actions);

}  // namespace vbm
