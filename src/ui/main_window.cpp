/*
 * Builds the main window around the session and keeps every widget a read-out of the session's
 * view state. Each menu action goes through RunCommand, which drops the command while a run is
 * busy and then calls Refresh; the board, move list and entry editor feed their changed signals
 * into Refresh as well. Refresh copies titles, status text, labels, engine output and the enabled
 * state of actions from the view, blocking signals on what it sets so nothing calls back into the
 * session. The front end's progress callback drives the status bar's bar and Cancel button.
 * Closing asks the session first; during a run it cancels and retries on a timer until the run has
 * returned, then saves the placement and emits exitRequested.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "analysis/run_analysis.h"
#include "analysis/polyglot_export.h"
#include "chess/line_notation.h"
#include "core/window_placement.h"
#include "core/book_revert.h"
#include "core/opening_names.h"
#include "core/session.h"
#include "engine/engine_link.h"
#include "import/binary_import.h"
#include "import/polyglot_import.h"
#include "import/text_import.h"
#include "ui/analysis_window.h"
#include "ui/board_view.h"
#include "ui/book_file_commands.h"
#include "ui/book_undo_keys.h"
#include "ui/elided_label.h"
#include "ui/engine_audit_menu.h"
#include "ui/engine_chooser.h"
#include "ui/engine_watcher.h"
#include "ui/entry_editor.h"
#include "ui/move_list_view.h"
#include "ui/pgn_parser_window.h"
#include "ui/qt_front_end.h"

namespace vbm {
namespace {

const QString kCaption = QStringLiteral("Talvik - Vodiroz Book Manager");
constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 800;
// How long a new status text stays in the status bar, in seconds; Refresh multiplies it by 1000
// for showMessage.
constexpr int kStatusSeconds = 30;

}  // namespace

MainWindow::MainWindow(Session& session, QtFrontEnd& frontEnd, EngineLink& engine, QWidget* parent)
    : QMainWindow(parent), session_(session), frontEnd_(frontEnd), engine_(engine) {
  setObjectName(QStringLiteral("Main"));
  setWindowTitle(kCaption);

  // Must come before Refresh: it fills menus_ and creates the engine watcher whose Sync Refresh
  // calls.
  BuildMenus();
  // The list's engine column and the opening's name: BOOK.evals and pgn-extract's eco.pgn.
  session_.SetEngineValueLookup(
      [this](const std::string& bookPath, const Hash8& position) { return evalValues_.Find(bookPath, position); });
  session_.SetOpeningNames(OpeningNames::Read(DefaultEcoPath()));
  auto* top = new QHBoxLayout;
  top->addWidget(BuildBoardSide(), 3);
  top->addLayout(BuildListSide(), 2);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(top, 1);
  auto* rule = new QFrame(central);  // Line1: between the board and the editor
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);
  layout->addWidget(BuildEditor());
  setCentralWidget(central);
  BuildStatusBar();

  analysis_ = new AnalysisWindow(session_, this);
  // Needs the board, list, editor and hash box built above; its search for line edits runs at this
  // point, so line edits added to the window after this call are not watched for Undo and Redo.
  SetUpKeyboard();
  auditMenu_ = new EngineAuditMenu(*this, session_);
  bookFiles_ = new BookFileCommands(*this, session_);
  // Nothing overlaps down to the size the layout needs; smaller is refused.
  setMinimumSize(minimumSizeHint());
  // The minimum is taken once the whole layout is in place; the default 1080 by 800 is asked for
  // after it.
  resize(kDefaultWidth, kDefaultHeight);

  connect(board_, &BoardWidget::changed, this, &MainWindow::Refresh);
  connect(list_, &MoveListView::changed, this, &MainWindow::Refresh);
  connect(editor_, &EntryEditor::changed, this, &MainWindow::Refresh);
  // Cleared again in the destructor, so the front end keeps no callback into a destroyed window.
  frontEnd_.SetProgressSink(
      [this](const QString& what, std::int64_t done, std::int64_t total) { ShowProgress(what, done, total); });
  // The first fill of every widget from the view state.
  Refresh();
}

void MainWindow::BuildMenus() {
  menus_ = BuildMainMenus(menuBar());
  connect(menus_.save, &QAction::triggered, this, [this] { RunCommand([this] { session_.SaveBook(); }); });
  connect(menus_.stats, &QAction::triggered, this, [this] { RunCommand([this] { ShowStats(); }); });
  connect(menus_.close, &QAction::triggered, this, [this] { close(); });
  connect(menus_.analysisWindow, &QAction::triggered, this, [this] { RunCommand([this] { ShowAnalysisWindow(); }); });
  // Refresh turns these off while input is disabled or a run is busy; the actions it enables by
  // name later are left out of the list.
  inputActions_ = {menus_.import->menuAction(), menus_.exportMenu->menuAction(), menus_.stats, menus_.save,
                   menus_.engine->menuAction(), menus_.analysis->menuAction()};
  connect(menus_.importAlgebraic, &QAction::triggered, this,
          [this] { RunCommand([this] { ImportAlgebraic(session_); }); });
  connect(menus_.importBinary, &QAction::triggered, this, [this] { RunCommand([this] { ImportBinary(session_); }); });
  connect(menus_.importPolyglot, &QAction::triggered, this,
          [this] { RunCommand([this] { ImportPolyglot(session_); }); });
  connect(menus_.exportBook, &QAction::triggered, this,
          [this] { RunCommand([this] { RunAnalysis(session_, AnalysisOperation::kExport); }); });
  connect(menus_.exportPolyglot, &QAction::triggered, this,
          [this] { RunCommand([this] { ExportPolyglot(session_, PolyglotShares::kNormal); }); });
  connect(menus_.exportPolyglotTournament, &QAction::triggered, this,
          [this] { RunCommand([this] { ExportPolyglot(session_, PolyglotShares::kTournament); }); });
  // menus_.analyses and kAnalysisOperations are matched by index, so their orders must agree; each
  // lambda captures its own operation by value.
  for (std::size_t i = 0; i < menus_.analyses.size(); ++i) {
    const AnalysisOperation operation = kAnalysisOperations[i];
    connect(menus_.analyses[i], &QAction::triggered, this,
            [this, operation] { RunCommand([this, operation] { RunAnalysis(session_, operation); }); });
  }
  connect(menus_.findWeakMoves, &QAction::triggered, this,
          [this] { RunCommand([this] { RunAnalysis(session_, AnalysisOperation::kFindWeakMoves); }); });
  // Listens to toggled: Refresh sets the check mark with the action's signals blocked, so only the
  // user's own toggle reaches the session.
  connect(menus_.statistics, &QAction::toggled, this,
          [this](bool on) { RunCommand([this, on] { session_.SetStatisticsShown(on); }); });
  connect(menus_.importPgn, &QAction::triggered, this, [this] { RunCommand([this] { OpenPgnWindow(); }); });
  connect(menus_.revert, &QAction::triggered, this, [this] { RunCommand([this] { RevertToSaved(session_); }); });
  connect(menus_.flipBoard, &QAction::toggled, this,
          [this](bool flipped) { RunCommand([this, flipped] { session_.SetBoardFlipped(flipped); }); });
  connect(menus_.copyFen, &QAction::triggered, this, [this] { RunCommand([this] { session_.CopyFen(); }); });
  inputActions_.push_back(menus_.revert);
  // Another book, or a copy under another name, only between commands.
  for (QAction* a : {menus_.newBook, menus_.openBook, menus_.saveAs}) inputActions_.push_back(a);
  connect(menus_.undo, &QAction::triggered, this, [this] { RunCommand([this] { session_.Undo(); }); });
  connect(menus_.redo, &QAction::triggered, this, [this] { RunCommand([this] { session_.Redo(); }); });
  connect(menus_.chooseEngine, &QAction::triggered, this,
          [this] { RunCommand([this] { ChooseEngineInDialog(this, session_, engine_); }); });
  connect(menus_.engineRun, &QAction::triggered, this, [this] { RunCommand([this] { engine_.RunClicked(); }); });
  connect(menus_.sendCommand, &QAction::triggered, this, [this] { RunCommand([this] { engine_.SendCommand(); }); });
  engineWatcher_ = new EngineWatcher(engine_, this);
  connect(engineWatcher_, &EngineWatcher::outputRead, this, [this] {
    RefreshEngineOutput();
    editor_->Refresh();  // INS follows the engine number
  });
}

QWidget* MainWindow::BuildBoardSide() {
  auto* side = new QWidget(this);
  board_ = new BoardWidget(session_, side);
  sanLine_ = new QLabel(side);
  sanLine_->setObjectName(QStringLiteral("sanLine"));
  sanLine_->setTextFormat(Qt::PlainText);
  sanLine_->setWordWrap(true);
  sanLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sanLine_->setToolTip(QStringLiteral("The game line in SAN"));
  sanLine_->setMinimumHeight(sanLine_->fontMetrics().lineSpacing());  // no jump when the first move comes
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(board_, 1);
  layout->addWidget(sanLine_);
  return side;
}

QLayout* MainWindow::BuildListSide() {
  auto* hashLabel = new QLabel(QStringLiteral("Hash:"), this);
  hashLabel->setObjectName(QStringLiteral("lhashX"));
  hash_ = new QLineEdit(this);
  hash_->setObjectName(QStringLiteral("lhash"));
  hash_->setReadOnly(true);
  // Wide enough for a 16-digit hexadecimal hash with its prefix in the system's fixed font, plus
  // 16 pixels for the frame.
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  hash_->setFont(fixed);
  hash_->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("0x0000000000000000")) + 16);
  auto* hashRow = new QHBoxLayout;
  hashRow->addWidget(hashLabel);
  hashRow->addWidget(hash_, 1);

  side_ = new QLabel(this);
  side_->setObjectName(QStringLiteral("lside"));
  lastMove_ = new QLabel(this);
  lastMove_->setObjectName(QStringLiteral("llastmove"));
  auto* moveRow = new QHBoxLayout;
  moveRow->addWidget(side_);
  moveRow->addSpacing(16);
  moveRow->addWidget(lastMove_, 1);

  list_ = new MoveListView(session_, this);

  engineOutput_ = new QListWidget(this);
  engineOutput_->setObjectName(QStringLiteral("EOutput"));
  // Courier New where it is installed, else the closest fixed-pitch font: engines align columns.
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  engineOutput_->setFont(courier);
  // Five lines of output high plus 8 pixels of frame; the height stays the same however many lines
  // come.
  engineOutput_->setFixedHeight(QFontMetrics(courier).lineSpacing() * 5 + 8);
  engineOutput_->setToolTip(QStringLiteral("Engine output, newest line on top"));
  engineOutput_->setUniformItemSizes(true);
  // A long variation is cut at the right: the column, and so the board, keeps its size.
  engineSummary_ = new ElidedLabel(this);
  engineSummary_->setObjectName(QStringLiteral("lengineSummary"));
  engineSummary_->setFont(courier);

  // The engine's part, titled with the engine's name once it is known.
  engineBox_ = new QGroupBox(QStringLiteral("Engine"), this);
  engineBox_->setObjectName(QStringLiteral("engineBox"));
  // Nor does a long engine name in the title widen the column.
  engineBox_->setSizePolicy(QSizePolicy::Ignored, engineBox_->sizePolicy().verticalPolicy());
  auto* engineLayout = new QVBoxLayout(engineBox_);
  engineLayout->setContentsMargins(4, 4, 4, 4);
  engineLayout->addWidget(engineSummary_);
  engineLayout->addWidget(engineOutput_);

  auto* side = new QVBoxLayout;
  side->addLayout(hashRow);
  side->addLayout(moveRow);
  // The list's header is laid out as a widget of its own, above the list.
  side->addWidget(list_->header());
  side->addWidget(list_, 1);
  side->addWidget(engineBox_);
  return side;
}

QWidget* MainWindow::BuildEditor() {
  editor_ = new EntryEditor(session_, this);
  return editor_;
}

void MainWindow::BuildStatusBar() {
  opening_ = new QLabel(this);
  opening_->setObjectName(QStringLiteral("openingName"));
  opening_->setToolTip(QStringLiteral("The opening of the position, or of the last named position of the game line"));
  statusBar()->addPermanentWidget(opening_);
  bookCounts_ = new QLabel(this);
  bookCounts_->setObjectName(QStringLiteral("bookCounts"));
  bookCounts_->setToolTip(QStringLiteral("Entries in the book, and book moves of the position on the board"));
  statusBar()->addPermanentWidget(bookCounts_);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  // The bar counts in thousandths; ShowProgress scales done over total into 0..1000.
  progress_->setRange(0, 1000);
  progress_->setMaximumWidth(260);
  progress_->hide();
  statusBar()->addPermanentWidget(progress_);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("bCancel"));
  cancel_->setToolTip(QStringLiteral("Stop the running import or analysis (Escape)"));
  cancel_->hide();
  statusBar()->addPermanentWidget(cancel_);
  // Only asks for a stop; the running command returns on its own, and Refresh disables the button
  // while cancelRequested holds.
  connect(cancel_, &QPushButton::clicked, this, [this] { session_.RequestCancel(); });
  leaveTimer_ = new QTimer(this);
  // Polls every 20 ms after a close was put off during a run; once the session is no longer busy
  // it stops and closes again, which then passes because leaveConfirmed_ is set.
  leaveTimer_->setInterval(20);
  connect(leaveTimer_, &QTimer::timeout, this, [this] {
    if (session_.busy()) return;
    leaveTimer_->stop();
    close();
  });
}

MainWindow::~MainWindow() {
  frontEnd_.SetProgressSink({});
  // The PGN window goes with this one: its hiding then must not refresh a window half gone.
  if (pgn_ != nullptr && pgn_->windowHandle() != nullptr) pgn_->windowHandle()->disconnect(this);
}

void MainWindow::SetUpKeyboard() {
  // F10 opens the menu bar at its first menu.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  // Opens the Book menu's entry in the menu bar, as a click on it would.
  connect(menuKey, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menus_.book->menuAction()); });
  AssignMnemonics(menuBar()->actions());

  // Reading order: board, list, editor, game line, FEN. The display boxes take no Tab stop.
  hash_->setFocusPolicy(Qt::ClickFocus);
  engineOutput_->setFocusPolicy(Qt::ClickFocus);
  QList<QWidget*> chain{board_, list_};
  chain += editor_->TabChain();
  // Each widget is linked to the next; a chain of n widgets makes n-1 links.
  for (int i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);

  // Undo and Redo act on the book also from inside the text boxes.
  auto* undoKeys = new BookUndoKeys(menus_.undo, menus_.redo, this);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) undoKeys->Watch(edit);
}

void MainWindow::RestorePlacement() {
  const std::optional<WindowPlacement> p = ReadWindowPlacement();
  if (!p) return;
  const QRect frame(p->left, p->top, p->width, p->height);
  // Only where a good part of the window lands on a screen that is there now.
  bool onScreen = false;
  // A 100 by 50 pixel overlap with the available area of any screen is enough; a place with no
  // such overlap on any screen is skipped, and the window keeps its default size.
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = screen->availableGeometry().intersected(frame);
    onScreen = onScreen || (seen.width() >= 100 && seen.height() >= 50);
  }
  if (!onScreen) return;
  // Never smaller than the minimum set in the constructor.
  resize(frame.size().expandedTo(minimumSize()));
  move(frame.topLeft());
  // Maximising comes after the normal size and place are set, so un-maximising returns to them.
  if (p->maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::SavePlacement() const {
  WindowPlacement p;
  const bool maximised = isMaximized();
  // When maximised, the normal geometry is saved with the flag beside it, so the next start
  // restores both.
  const QRect normal = maximised ? normalGeometry() : QRect(pos(), size());
  p.left = normal.left();
  p.top = normal.top();
  p.width = normal.width();
  p.height = normal.height();
  p.maximised = maximised;
  // A size of zero or less is not written.
  if (p.width > 0 && p.height > 0) WriteWindowPlacement(p);
}

void MainWindow::RunCommand(const std::function<void()>& command) {
  // A command that comes during a run is dropped, not queued.
  if (session_.busy()) return;
  command();
  Refresh();
}

void MainWindow::SetCommandAvailable(QAction* action, bool available) {
  if (available) {
    unavailable_.erase(action);
  } else {
    unavailable_.insert(action);
  }
  // The action's enabled state is only set in Refresh, so the change shows at once.
  Refresh();
}

void MainWindow::ShowProgress(const QString& what, std::int64_t done, std::int64_t total) {
  // A run that cannot measure its work still shows its caption, for four seconds.
  if (total <= 0) {
    // A caption without a measure: no bar can show it, nor the one of a run that stopped early.
    progress_->hide();
    statusBar()->showMessage(what, 4000);
    return;
  }
  // For example 500 of 2000 sets 250 on the 0..1000 bar; done reaching total ends the run's
  // display.
  if (done >= total) {  // the end of a run
    progress_->hide();
    statusBar()->clearMessage();
    return;
  }
  statusBar()->showMessage(what);
  // A negative done counts as 0; the product is taken in 64 bits before the division and the cast
  // to int.
  progress_->setValue(static_cast<int>(std::max<std::int64_t>(0, done) * 1000 / total));
  progress_->show();
}

void MainWindow::ShowStats() { frontEnd_.ShowMessage(session_.StatsText(), Buttons::kOk); }

void MainWindow::ShowAnalysisWindow() {
  session_.ShowAnalysisWindow();
  // Placed only as it opens; a window already open stays where the user moved it.
  if (!analysis_->isVisible()) PlaceAnalysisWindow();
  analysis_->Refresh();
  analysis_->raise();
  analysis_->activateWindow();
}

void MainWindow::PlaceAnalysisWindow() {
  constexpr int kGap = 8;
  const QRect client = geometry();
  const int statusTop = statusBar()->mapToGlobal(QPoint(0, 0)).y();
  const int top = client.top() + menuBar()->height() + kGap;
  // The window's frame (its title bar) lies above its top; the frame of the main window tells
  // how high it is.
  const int titleBar = std::max(0, geometry().top() - frameGeometry().top());
  const QSize wanted = analysis_->size();
  // The room between the menu bar and the status bar, less the gap and the title bar, but never
  // below 120 pixels nor above the window's own height; for example top 100, status bar at 700 and
  // a 30-pixel title bar give at most 700 - 8 - 100 - 30 = 562.
  const int height = std::max(120, std::min(wanted.height(), statusTop - kGap - top - titleBar));
  const int width = std::min(wanted.width(), client.width() - 2 * kGap);
  // Right-aligned kGap inside the main window; QRect::right() is one pixel short of the right
  // edge, hence the + 1.
  analysis_->setGeometry(client.right() - kGap - width + 1, top + titleBar, width, height);
}

void MainWindow::BringReportForward() {
  const std::size_t length = session_.view().analysis.text.size();
  // During a run the stored length keeps its value from before the run, so the first call after
  // the run sees the new text as a change.
  if (session_.busy()) return;
  // Raised only when the text changed and the window is already open.
  if (length != shownReportLength_ && analysis_->isVisible()) {
    analysis_->raise();
    analysis_->activateWindow();
  }
  shownReportLength_ = length;
}

void MainWindow::Refresh() {
  const MainViewState& m = session_.view().main;
  // With no book path, the title stays as it was.
  if (!session_.bookPath().empty()) {
    // "book.cob* - Talvik - Vodiroz Book Manager" while there are unsaved changes.
    const QString path = ToQt(session_.bookPath());
    setWindowFilePath(path);
    // Qt shows the "[*]" placeholder as an asterisk only while setWindowModified is true, and
    // hides it otherwise.
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("[*] - ") + kCaption);
  }
  setWindowModified(session_.HasUnsavedChanges());
  // A serial, not the text, marks a new message: the same text posted twice is shown again, and a
  // refresh with no new message leaves the status bar alone.
  if (m.statusSerial != shownStatusSerial_) {
    shownStatusSerial_ = m.statusSerial;
    statusBar()->showMessage(ToQt(m.statusText), kStatusSeconds * 1000);
  }
  {
    const QSignalBlocker block(menus_.flipBoard);
    menus_.flipBoard->setChecked(session_.view().board.flipped);
  }
  {
    const QSignalBlocker block(menus_.statistics);
    menus_.statistics->setChecked(m.statisticsShown);
  }
  // Blocked to the end of Refresh; setText only on a change, so a refresh leaves the box's cursor
  // and selection as they were.
  const QSignalBlocker blockHash(hash_);
  if (hash_->text() != ToQt(m.hashText)) hash_->setText(ToQt(m.hashText));
  side_->setText(ToQt(m.sideText));
  lastMove_->setText(ToQt(m.lastMoveText));
  list_->Refresh();
  editor_->Refresh();
  board_->setEnabled(m.inputEnabled);
  board_->update();

  RefreshEngineOutput();
  RefreshGlance();
  // After the engine output is shown, so the watcher follows the state Refresh has just read.
  engineWatcher_->Sync();

  // An action in unavailable_ stays off whatever "on" says.
  const auto enable = [this](QAction* a, bool on) { a->setEnabled(on && unavailable_.count(a) == 0); };
  // During a run the menu bar stays usable for Close only.
  for (QAction* a : inputActions_) enable(a, m.inputEnabled && !session_.busy());
  cancel_->setVisible(session_.cancellable());
  cancel_->setEnabled(!session_.cancelRequested());
  if (pgn_ != nullptr) pgn_->RefreshCancel();
  // These stay enabled even during a run or with input off, limited only by unavailable_.
  for (QAction* a : {menus_.importAlgebraic, menus_.importBinary, menus_.importPgn, menus_.engineRun}) enable(a, true);
  for (QAction* a : menus_.analyses) enable(a, true);
  enable(menus_.findWeakMoves, true);
  enable(menus_.sendCommand, session_.view().engine.sendCommandEnabled);
  // The PGN window's merge walks the book: the book stays as its readings left it until it closes.
  const bool pgnOpen = pgn_ != nullptr && pgn_->isVisible();
  // Undo and Redo need input enabled, the PGN window closed, and something to undo or redo.
  enable(menus_.undo, m.inputEnabled && !pgnOpen && session_.canUndo());
  enable(menus_.redo, m.inputEnabled && !pgnOpen && session_.canRedo());
  {
    const QSignalBlocker block(menus_.engineRun);
    menus_.engineRun->setChecked(session_.view().engine.runChecked);
  }
  // A window the session marks visible but that is not yet shown is placed before Refresh brings
  // it up.
  if (session_.view().analysis.visible && !analysis_->isVisible()) PlaceAnalysisWindow();
  analysis_->Refresh();
  // Last, so the report check sees the analysis window as Refresh left it.
  BringReportForward();
}

// Opening the window again starts over with an empty buffer; an open one is brought to the front.
void MainWindow::OpenPgnWindow() {
  if (pgn_ != nullptr && pgn_->isVisible()) {
    pgn_->raise();
    pgn_->activateWindow();
    return;
  }
  // A hidden window is thrown away and built anew; deleting null does nothing.
  delete pgn_;
  pgn_ = new PgnParserWindow(session_, this);
  // Whatever the PGN window does to the session is followed by a refresh of this window.
  pgn_->afterAction = [this] { Refresh(); };
  // Shown first, because windowHandle() exists only once the window has been shown; the queued
  // connection runs Refresh after the change of visibility has settled.
  pgn_->show();
  // Undo and Redo follow whether it is open, once it has been shown or hidden in full.
  connect(
      pgn_->windowHandle(), &QWindow::visibleChanged, this, [this] { Refresh(); }, Qt::QueuedConnection);
}

void MainWindow::RefreshEngineOutput() {
  engineSummary_->SetFullText(ToQt(session_.view().engine.summary));
  const std::deque<std::string>& lines = session_.view().engine.output;
  // Compared with the copy last shown; an unchanged deque skips rebuilding the list.
  if (lines == shownEngineOutput_) return;
  const QSignalBlocker block(engineOutput_);
  shownEngineOutput_ = lines;
  QStringList items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) items << ToQt(line);
  engineOutput_->clear();
  engineOutput_->addItems(items);
  engineOutput_->scrollToTop();  // the newest line
}

void MainWindow::RefreshGlance() {
  const std::string& name = session_.view().engine.name;
  engineBox_->setTitle(name.empty() ? QStringLiteral("Engine") : QStringLiteral("Engine: ") + ToQt(name));
  // The SAN line is worked out again only when the line or its start changed.
  const QString start = ToQt(session_.setUpFen());
  const QString line = ToQt(session_.gameLine());
  if (line != shownGameLine_ || start != shownSetUpFen_) {
    shownGameLine_ = line;
    shownSetUpFen_ = start;
    Position from;
    from.SetStartPosition();
    // An empty set-up FEN means the standard start; a FEN that does not parse also leaves the
    // start position.
    if (const std::optional<Position> parsed = ParseFen(session_.setUpFen()); parsed && !start.isEmpty())
      from = *parsed;
    sanLine_->setText(ToQt(GameLineInSan(from, session_.gameLine())));
  }
  int bookMoves = 0;
  // Only rows of kind kBookMove count toward the book moves.
  for (const ListRow& row : session_.view().main.listTable.rows)
    bookMoves += row.kind == ListRowKind::kBookMove ? 1 : 0;
  opening_->setText(ToQt(session_.view().main.openingName));
  bookCounts_->setText(QStringLiteral("Entries: %1 | Book moves: %2").arg(session_.book().entryCount()).arg(bookMoves));
}

bool MainWindow::MayLeave() { return session_.MayLeave(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close repeated by the leave timer skips the question, since it was already answered.
  if (!leaveConfirmed_ && !MayLeave()) {
    event->ignore();
    return;
  }
  if (session_.busy()) {
    // Leaving in the middle of a run would pull the book away from under it: stop the run and
    // leave once it has returned.
    leaveConfirmed_ = true;
    session_.RequestCancel();
    // The event is ignored now; the timer calls close again once the run has returned.
    leaveTimer_->start();
    event->ignore();
    return;
  }
  // Cleared, so the flag does not carry over to a later close.
  leaveConfirmed_ = false;
  event->accept();
  // Saved while the window still has its final geometry, before the other windows hide and the
  // exit signal goes out.
  SavePlacement();
  analysis_->hide();
  if (pgn_ != nullptr) pgn_->hide();
  emit exitRequested();
}

}  // namespace vbm
