/*
 * Builds the main window's menu bar and the EditMove pop-up, keeps a pointer to each created menu
 * and action in a struct for the caller to connect and check, and adds keyboard mnemonics to
 * captions. Analysis and EditMove commands carry their enum value as the action's integer data, so
 * a handler can read the operation from the chosen action. AssignMnemonics only edits captions, so
 * it runs after a menu is filled, and it leaves any caption that already holds '&' as it is.
 */
#include "ui/menus.h"

#include <QMenuBar>
#include <QSet>

namespace vbm {

// The menus go onto the bar in the order Book, Edit, Engine, Analysis, View, Position. Qt parents
// each menu to the bar and each action to its menu, so the struct only holds pointers that live as
// long as the bar.
MainMenus BuildMainMenus(QMenuBar* bar) {
  MainMenus m;
  m.book = bar->addMenu(QStringLiteral("Book"));
  m.book->setObjectName(QStringLiteral("bBook"));
  m.newBook = m.book->addAction(QStringLiteral("New…"));
  m.newBook->setObjectName(QStringLiteral("bNewBook"));
  m.newBook->setShortcut(QKeySequence::New);
  m.openBook = m.book->addAction(QStringLiteral("Open…"));
  m.openBook->setObjectName(QStringLiteral("bOpenBook"));
  m.openBook->setShortcut(QKeySequence::Open);
  m.book->addSeparator();
  m.import = m.book->addMenu(QStringLiteral("Import"));
  m.import->setObjectName(QStringLiteral("bImportH"));
  m.importAlgebraic = m.import->addAction(QStringLiteral("Algebraic"));
  m.importBinary = m.import->addAction(QStringLiteral("Binary"));
  m.importPgn = m.import->addAction(QStringLiteral("PGN"));
  m.importPolyglot = m.import->addAction(QStringLiteral("Polyglot"));
  m.exportMenu = m.book->addMenu(QStringLiteral("Export"));
  m.exportMenu->setObjectName(QStringLiteral("bExportH"));
  m.exportBook = m.exportMenu->addAction(QStringLiteral("Binary"));
  m.exportPolyglot = m.exportMenu->addAction(QStringLiteral("Polyglot"));
  m.exportPolyglotTournament = m.exportMenu->addAction(QStringLiteral("Polyglot (Tournament Shares)"));
  m.save = m.book->addAction(QStringLiteral("Save"));
  m.save->setShortcut(QKeySequence::Save);
  m.saveAs = m.book->addAction(QStringLiteral("Save As…"));
  m.saveAs->setObjectName(QStringLiteral("bSaveAs"));
  m.saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  m.revert = m.book->addAction(QStringLiteral("Revert to Saved"));
  m.stats = m.book->addAction(QStringLiteral("Stats"));
  m.close = m.book->addAction(QStringLiteral("Close"));
  m.close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  m.exportBook->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

  m.edit = bar->addMenu(QStringLiteral("Edit"));
  m.edit->setObjectName(QStringLiteral("editMenu"));
  m.undo = m.edit->addAction(QStringLiteral("Undo"));
  m.undo->setObjectName(QStringLiteral("bUndo"));
  m.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  m.redo = m.edit->addAction(QStringLiteral("Redo"));
  m.redo->setObjectName(QStringLiteral("bRedo"));
  m.redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});

  m.engine = bar->addMenu(QStringLiteral("Engine"));
  m.engine->setObjectName(QStringLiteral("xEngine"));
  m.engineRun = m.engine->addAction(QStringLiteral("Run"));
  m.engineRun->setCheckable(true);
  m.sendCommand = m.engine->addAction(QStringLiteral("Send Command"));
  m.chooseEngine = m.engine->addAction(QStringLiteral("Choose Engine…"));
  m.chooseEngine->setObjectName(QStringLiteral("bChooseEngine"));

  m.analysis = bar->addMenu(QStringLiteral("Analysis"));
  m.analysis->setObjectName(QStringLiteral("bAnalyseHead"));
  m.analysisWindow = m.analysis->addAction(QStringLiteral("Window"));
  m.analysis->addSeparator();
  // The captions pair with kAnalysisOperations by index, so both must keep the same order and
  // length. The loop runs over the seven slots of analyses and reads captions[i] for each.
  const char* const captions[] = {
      "Find Comment",  "Find Flag", "Find Disabled", "MiniMax", "Find Position (Hash)", "Find Position/Move (Hash)",
      "Remove Orphans"};
  for (std::size_t i = 0; i < m.analyses.size(); ++i) {
    m.analyses[i] = m.analysis->addAction(QString::fromLatin1(captions[i]));
    // For example, the fourth entry, MiniMax, carries
    // static_cast<int>(AnalysisOperation::kMiniMax) as its data.
    m.analyses[i]->setData(static_cast<int>(kAnalysisOperations[i]));
  }
  m.findWeakMoves = m.analysis->addAction(QStringLiteral("Find Weak Moves…"));
  m.findWeakMoves->setObjectName(QStringLiteral("bFindWeakMoves"));
  m.findWeakMoves->setData(static_cast<int>(AnalysisOperation::kFindWeakMoves));

  m.view = bar->addMenu(QStringLiteral("View"));
  m.view->setObjectName(QStringLiteral("viewMenu"));
  m.statistics = m.view->addAction(QStringLiteral("Statistics"));
  m.statistics->setObjectName(QStringLiteral("bStatistics"));
  m.statistics->setCheckable(true);

  m.position = bar->addMenu(QStringLiteral("Position"));
  m.position->setObjectName(QStringLiteral("positionMenu"));
  m.flipBoard = m.position->addAction(QStringLiteral("Flip Board"));
  m.flipBoard->setCheckable(true);
  m.flipBoard->setShortcut(QKeySequence(Qt::Key_F));
  m.copyFen = m.position->addAction(QStringLiteral("Copy FEN"));
  m.copyFen->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  return m;
}

// The pop-up takes parent as its Qt parent, which owns it. Every entry carries its EditMoveAction
// as int data. Only the five flag entries and Disable are stored, in checks[0..5]. Weight * 2,
// Weight / 2 and Delete are reached through their data alone.
EditMoveMenu BuildEditMoveMenu(QWidget* parent) {
  EditMoveMenu m;
  m.menu = new QMenu(QStringLiteral("EditMove"), parent);
  m.menu->setObjectName(QStringLiteral("bEditMoveHead"));
  const auto add = [&](const char* caption, EditMoveAction action) {
    QAction* a = m.menu->addAction(QString::fromLatin1(caption));
    a->setData(static_cast<int>(action));
    return a;
  };
  m.checks[0] = add("Priority", EditMoveAction::kPriority);
  m.checks[1] = add("Tournament Priority", EditMoveAction::kTournamentPriority);
  m.checks[2] = add("Never", EditMoveAction::kNever);
  m.checks[3] = add("Tournament Never", EditMoveAction::kTournamentNever);
  m.checks[4] = add("Flag", EditMoveAction::kFlag);
  m.menu->addSeparator();
  add("Weight * 2", EditMoveAction::kWeightTimes2);
  add("Weight / 2", EditMoveAction::kWeightHalf);
  m.checks[5] = add("Disable", EditMoveAction::kDisable);
  m.menu->addSeparator();
  add("Delete", EditMoveAction::kDelete);
  for (QAction* a : m.checks) a->setCheckable(true);
  return m;
}

// Works one menu level at a time. The first loop collects the letters already marked with '&' in
// this list, lowercased so that 'S' and 's' clash. The second loop gives each unmarked caption the
// earliest free letter or digit.
void AssignMnemonics(const QList<QAction*>& actions) {
  QSet<QChar> taken;
  for (QAction* a : actions) {
    const int amp = a->text().indexOf(QLatin1Char('&'));
    if (amp >= 0 && amp + 1 < a->text().size()) taken.insert(a->text().at(amp + 1).toLower());
  }
  for (QAction* a : actions) {
    // A submenu gets its own set of taken letters through the recursive call. Its title is then
    // handled below, among its siblings.
    if (a->menu() != nullptr) AssignMnemonics(a->menu()->actions());
    const QString text = a->text();
    if (a->isSeparator() || text.isEmpty() || text.contains(QLatin1Char('&'))) continue;
    int chosen = -1;
    // Pass 0 accepts only the first character of a word, pass 1 any letter or digit. With s
    // already taken by "Save", "Save As…" gets A in pass 0. "Stats" finds its only word start S
    // taken, so it gets t in pass 1. If no character is free, the caption stays unmarked.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
      for (int i = 0; i < text.size() && chosen < 0; ++i) {
        // A word starts at the caption's start or after any character that is not a letter or
        // digit, so in "Find Position/Move (Hash)" the starts are F, P, M and H.
        const bool wordStart = i == 0 || !text.at(i - 1).isLetterOrNumber();
        if (text.at(i).isLetterOrNumber() && (pass == 1 || wordStart) && !taken.contains(text.at(i).toLower()))
          chosen = i;
      }
    }
    if (chosen < 0) continue;
    taken.insert(text.at(chosen).toLower());
    // The '&' goes right before the chosen character: index 5 in "Save As…" gives "Save &As…".
    a->setText(text.left(chosen) + QLatin1Char('&') + text.mid(chosen));
  }
}

}  // namespace vbm
