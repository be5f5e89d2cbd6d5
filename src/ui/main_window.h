// The main window: board, book move list, entry editor, hash and move labels, engine output and
// the menus. Every user action calls the session and then brings all widgets up to date from
// the session's view state.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/eval_values.h"
#include "ui/menus.h"

class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vbm {

class AnalysisWindow;
class BoardWidget;
class ElidedLabel;
class BookFileCommands;
class EngineAuditMenu;
class EngineLink;
class EngineWatcher;
class EntryEditor;
class MoveListView;
class PgnParserWindow;
class QtFrontEnd;
class Session;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(Session& session, QtFrontEnd& frontEnd, EngineLink& engine, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Brings every widget (and the analysis window) up to date with the view state, with their
  // signals blocked so nothing calls back into the session.
  void Refresh();

  // Commands that have no implementation yet stay disabled whatever the input state is.
  void SetCommandAvailable(QAction* action, bool available);
  // Runs a menu command on the session, unless a long command is running, then refreshes.
  void RunCommand(const std::function<void()>& command);

  // Size and place from settings.ini, when they fit on a screen; else the default size.
  void RestorePlacement();

  BoardWidget* board() const { return board_; }
  MoveListView* moveList() const { return list_; }
  EntryEditor* editor() const { return editor_; }
  AnalysisWindow* analysisWindow() const { return analysis_; }
  // The PGN window of Import > PGN; null until it is first opened.
  PgnParserWindow* pgnWindow() const { return pgn_; }
  const MainMenus& menus() const { return menus_; }
  // Beside the progress in the status bar, shown while a run that can be stopped is going.
  QPushButton* cancelButton() const { return cancel_; }
  // Analysis > Engine Audit… and Engine > Hide currmove lines.
  EngineAuditMenu* auditMenu() const { return auditMenu_; }
  // Book > New…, Open… and Save As….
  BookFileCommands* bookFileCommands() const { return bookFiles_; }

 signals:
  // The user has left (Close or the window closed, the exit question answered OK).
  void exitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The constructor's parts: the menus and their commands; the board; the hash, move and list
  // side with the engine output; the entry editor below; the progress and Cancel of long runs.
  void BuildMenus();
  QWidget* BuildBoardSide();
  QLayout* BuildListSide();
  QWidget* BuildEditor();
  void BuildStatusBar();
  void ShowProgress(const QString& what, std::int64_t done, std::int64_t total);
  void ShowStats();
  void ShowAnalysisWindow();
  void OpenPgnWindow();
  bool MayLeave();
  void RefreshEngineOutput();
  // What the window shows of the book at a glance: the SAN line under the board and the entry
  // and book-move counts in the status bar.
  void RefreshGlance();
  void SavePlacement() const;
  void SetUpKeyboard();
  // Where the analysis window opens: over the top of the list side, clear of the status bar with
  // the progress and Cancel of a run.
  void PlaceAnalysisWindow();
  // A report that came while the analysis window was open is brought forward once the run is over.
  void BringReportForward();

  Session& session_;
  EvalValues evalValues_;  // BOOK.evals, for the list's engine column
  QtFrontEnd& frontEnd_;
  EngineLink& engine_;
  EngineWatcher* engineWatcher_ = nullptr;
  MainMenus menus_;
  BoardWidget* board_ = nullptr;
  MoveListView* list_ = nullptr;
  EntryEditor* editor_ = nullptr;
  QLineEdit* hash_ = nullptr;
  QLabel* side_ = nullptr;
  QLabel* lastMove_ = nullptr;
  QLabel* sanLine_ = nullptr;             // the game line in SAN, under the board
  QGroupBox* engineBox_ = nullptr;        // the engine's summary and output, titled with its name
  QLabel* opening_ = nullptr;             // the status bar's opening name
  QLabel* bookCounts_ = nullptr;          // the status bar's entry and book-move counts
  ElidedLabel* engineSummary_ = nullptr;  // the one line above the engine's output
  QListWidget* engineOutput_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  // Leaving was confirmed during a run: the window closes once the run has returned.
  bool leaveConfirmed_ = false;
  QTimer* leaveTimer_ = nullptr;
  AnalysisWindow* analysis_ = nullptr;
  EngineAuditMenu* auditMenu_ = nullptr;
  BookFileCommands* bookFiles_ = nullptr;
  PgnParserWindow* pgn_ = nullptr;
  std::vector<QAction*> inputActions_;  // off while the window's input is disabled
  std::set<QAction*> unavailable_;
  std::deque<std::string> shownEngineOutput_;
  QString shownGameLine_, shownSetUpFen_;  // what the SAN line was worked out from
  int shownStatusSerial_ = 0;
  std::size_t shownReportLength_ = 0;  // of the analysis text, when no run was going
};

}  // namespace vbm
