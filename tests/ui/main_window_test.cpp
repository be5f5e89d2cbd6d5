// The main window as a whole: Save and Stats, the exit question, the menus and their enabled
// states, the analysis window, SAN in the game box with the SAN line, the side marker and the
// status bar's counts, and a book that survives a restart.
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <utility>

#include "core/session_guards.h"
#include "ui/analysis_window.h"
#include "ui/board_view.h"
#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

// Qt Test fixture for the main window. Every test starts on a new book created in init and torn
// down in cleanup.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;

  // Menu captions as shown, without the mnemonic marks; "-" for a separator.
  static QStringList Captions(const QList<QAction*>& actions) {
    // For example "Save &As…" becomes "Save As…", so the test compares captions as the user reads
    // them.
    QStringList captions;
    for (QAction* a : actions)
      captions << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(QLatin1Char('&')));
    return captions;
  }

  // Triggers Book > Stats. The answerer clicks Ok on the message box and records its text. Returns
  // the first text, or an empty string when no box appeared.
  QString Stats() {
    MessageBoxAnswerer answerer({QMessageBox::Ok});
    p->main().menus().stats->trigger();
    return answerer.texts.value(0);
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void statsAndSave() {
    // Two moves make two unsaved entries, and Save clears the unsaved flag without changing the
    // count.
    QCOMPARE(Stats(), QStringLiteral("Entries: 0\nUnsaved: false"));
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    QCOMPARE(Stats(), QStringLiteral("Entries: 2\nUnsaved: true"));
    p->main().menus().save->trigger();
    QCOMPARE(Stats(), QStringLiteral("Entries: 2\nUnsaved: false"));
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("book.cob"))).size(), 24);
  }

  void leavingWithoutChangesAsksNothing() {
    // Counts exitRequested emissions, so the test can tell whether the application was asked to
    // quit.
    QSignalSpy exits(p->app.get(), &BookManagerApp::exitRequested);
    MessageBoxAnswerer answerer;
    // Without changes Close leaves at once: one exit and no message box.
    p->main().menus().close->trigger();
    QCOMPARE(exits.count(), 1);
    QVERIFY(answerer.texts.isEmpty());
    QVERIFY(!p->main().isVisible());
  }

  void leavingWithChangesAsksAndNeverSaves() {
    DragOnBoard(*p, "d2", "d4");
    QSignalSpy exits(p->app.get(), &BookManagerApp::exitRequested);
    {
      MessageBoxAnswerer answerer({QMessageBox::Cancel});
      p->main().close();  // the window's close button
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unsaved changes, do you really want to exit?")});
    }
    // Cancel keeps everything: no exit, the window stays shown, and the entry is still unsaved.
    QCOMPARE(exits.count(), 0);
    QVERIFY(p->main().isVisible());
    QCOMPARE(p->session().book().entryCount(), 1);
    QCOMPARE(p->session().unsavedChanges(), 1);
    {
      // Discard confirms leaving, which emits one exit.
      MessageBoxAnswerer answerer({QMessageBox::Discard});
      p->main().menus().close->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(exits.count(), 1);
    QVERIFY(!p->main().isVisible());
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("book.cob"))).size(), 0);  // leaving does not save
  }

  void menusAndTheirEnabledStates() {
    const MainMenus& m = p->main().menus();
    QCOMPARE(Captions(p->main().menuBar()->actions()),
             (QStringList{"Book", "Edit", "Engine", "Analysis", "View", "Position"}));
    QCOMPARE(Captions(m.book->actions()), (QStringList{"New…", "Open…", "-", "Import", "Export", "Save", "Save As…",
                                                       "Revert to Saved", "Stats", "Close"}));
    QCOMPARE(Captions(m.edit->actions()), (QStringList{"Undo", "Redo"}));
    QCOMPARE(
        Captions(m.analysis->actions()),
        (QStringList{"Window", "-", "Find Comment", "Find Flag", "Find Disabled", "MiniMax", "Find Position (Hash)",
                     "Find Position/Move (Hash)", "Remove Orphans", "Find Weak Moves…", "Engine Audit…"}));
    QCOMPARE(Captions(m.view->actions()), (QStringList{"Statistics"}));
    QVERIFY(m.statistics->isCheckable());
    // The test checks the flag itself, not only that the entry is checkable.
    QVERIFY(!m.statistics->isChecked());  // the book has no statistics file
    QVERIFY(m.findWeakMoves->isEnabled());
    QCOMPARE(Captions(m.engine->actions()),
             (QStringList{"Run", "Send Command", "Choose Engine…", "Hide currmove lines"}));
    QVERIFY(m.engineRun->isCheckable());

    // Commands that are not there yet stay off; the rest follow the window's input state.
    for (QAction* a : {m.importAlgebraic, m.importBinary, m.importPgn, m.exportBook, m.engineRun, m.sendCommand}) {
      QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    }
    for (QAction* a : m.analyses) QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QVERIFY(m.save->isEnabled());
    QVERIFY(m.stats->isEnabled());
    QVERIFY(m.analysis->menuAction()->isEnabled());

    Session& s = p->session();
    // Turns the window's input off. Refresh pushes the session state to the widgets, and the
    // enabled states are read only after it.
    s.SetEditorEnabled(false, false);
    p->main().Refresh();
    for (QAction* a : {m.import->menuAction(), m.save, m.stats, m.engine->menuAction(), m.analysis->menuAction(),
                       m.newBook, m.openBook, m.saveAs}) {
      QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    }
    // Close must stay enabled so the user can still leave while input is off.
    QVERIFY(m.close->isEnabled());
    for (const char* name : {"Lto", "fen", "bReadFen", "tgame", "bApply", "bBack", "bAuto"}) {
      QVERIFY2(!p->Child<QWidget>(name)->isEnabled(), name);
    }
    // Turning input back on enables Save and the move list again.
    s.SetEditorEnabled(true, false);
    p->main().Refresh();
    QVERIFY(m.save->isEnabled());
    QVERIFY(p->Child<QWidget>("Lto")->isEnabled());

    // A command made unavailable stays off whatever the input state; made available, it is on.
    p->main().SetCommandAvailable(m.importPgn, false);
    QVERIFY(!m.importPgn->isEnabled());
    p->main().SetCommandAvailable(m.importPgn, true);
    QVERIFY(m.importPgn->isEnabled());
  }

  void viewStatisticsAddsTheColumnsAndTheirNames() {
    // Takes the rows of the list "Lto" as plain strings, so rows can be compared before and after
    // the toggle.
    const auto ListLines = [](Program& process) {
      QStringList lines;
      auto* list = process.Child<QListWidget>("Lto");
      for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
      return lines;
    };
    DragOnBoard(*p, "e2", "e4");
    // Read Fen returns to the start position, where the list shows the e2e4 row.
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    const QStringList plain = ListLines(*p);
    const QString header = p->Child<QLabel>("LtoHeader")->text();
    p->main().menus().statistics->trigger();
    QVERIFY(p->session().view().main.statisticsShown);
    QVERIFY(p->main().menus().statistics->isChecked());
    const QStringList shown = ListLines(*p);
    QCOMPARE(shown.size(), plain.size());
    // With statistics on, each row keeps its plain text and continues after " |" with the added
    // columns; the header names them.
    QVERIFY2(shown.front().startsWith(plain.front() + QStringLiteral(" |")), qPrintable(shown.front()));
    QVERIFY2(p->Child<QLabel>("LtoHeader")->text().contains(QStringLiteral("games score  draw")),
             qPrintable(p->Child<QLabel>("LtoHeader")->text()));
    // At 800 x 600 the board gives way: every column is seen whole, none is cut or scrolled away.
    p->main().resize(800, 600);
    // Gives the layout time to react to the new size before widths are measured.
    QTest::qWait(20);
    auto* list = p->Child<QListWidget>("Lto");
    for (int i = 0; i < list->count(); ++i) {
      // Pixel width of each row's text in the list's own font, checked against the visible width
      // of the viewport.
      const int needed = list->fontMetrics().horizontalAdvance(list->item(i)->text());
      QVERIFY2(
          needed <= list->viewport()->width(),
          qPrintable(QStringLiteral("%1 px for %2 px: %3").arg(needed).arg(list->viewport()->width()).arg(shown[i])));
    }
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // A second trigger turns statistics off, and rows and header return exactly to their earlier
    // text.
    p->main().menus().statistics->trigger();
    QCOMPARE(ListLines(*p), plain);
    QCOMPARE(p->Child<QLabel>("LtoHeader")->text(), header);
  }

  void anAnalysisRunsFromTheMenuIntoTheAnalysisWindow() {
    DragOnBoard(*p, "e2", "e4");
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("0"));
    // Leaving the position through Read Fen makes the typed weight 0 appear in the book entry.
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    QCOMPARE(p->session().book()[0].weight, 0);

    p->main().menus().analyses[2]->trigger();  // Find Disabled
    auto* window = p->main().analysisWindow();
    QVERIFY(window->isVisible());
    const QString text = window->findChild<QPlainTextEdit*>()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral(" e2e4\n\nAnalysis finished!\nLeafNodeCount: 1")), qPrintable(text));
    // The walk gave the window's input back when it ended.
    QVERIFY(p->Child<QWidget>("Lto")->isEnabled());
    QVERIFY(p->main().board()->isEnabled());
  }

  void polyglotExportAndImportFromTheBookMenu() {
    const MainMenus& m = p->main().menus();
    QCOMPARE(Captions(m.exportMenu->actions()), (QStringList{"Binary", "Polyglot", "Polyglot (Tournament Shares)"}));
    QCOMPARE(m.import->actions().last(), m.importPolyglot);
    QCOMPARE(Captions({m.importPolyglot}), QStringList{"Polyglot"});

    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    const QString bin = p->Path("book.bin");
    // Both Path prompts, export then import, get the same file.
    PromptAnswerer answers({bin, bin});
    m.exportPolyglot->trigger();
    // A Polyglot entry is 16 bytes, so the two entries make 32 bytes.
    QCOMPARE(QFileInfo(bin).size(), qint64(32));
    auto* window = p->main().analysisWindow();
    QVERIFY(window->isVisible());
    QString text = window->findChild<QPlainTextEdit*>()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Polyglot entries written: 2\nPositions: 2")), qPrintable(text));

    m.importPolyglot->trigger();
    QCOMPARE(answers.prompts, (QStringList{"Path", "Path"}));
    // No prompt came beyond the two that were expected.
    QCOMPARE(answers.unexpected, 0);
    text = window->findChild<QPlainTextEdit*>()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral(
                 "Positions: 2\n\nPolyglot entries read: 2\nNew book entries: 0\nExisting entries kept: 2")),
             qPrintable(text));
    QCOMPARE(p->session().gameLine(), std::string());  // the import ends at the start position
    QVERIFY(p->Child<QWidget>("Lto")->isEnabled());
  }

  // Leaving during a run is shown in long_run_test: it asks, stops the run, then leaves.
  void noCommandsWhileALongCommandRuns() {
    DragOnBoard(*p, "e2", "e4");
    Session& s = p->session();
    QSignalSpy exits(p->app.get(), &BookManagerApp::exitRequested);
    MessageBoxAnswerer answerer;
    {
      // The session is busy only for this block. The save and the typing inside it must leave no
      // trace: no message, no exit, the change still unsaved and the box still "e2e4".
      ScopedBusy busy(s);
      p->main().menus().save->trigger();
      QTest::keyClicks(p->Child<QLineEdit>("tgame"), QStringLiteral(" e7e5"));
    }
    QVERIFY(answerer.texts.isEmpty());
    QCOMPARE(exits.count(), 0);
    QVERIFY(p->main().isVisible());
    QCOMPARE(s.unsavedChanges(), 1);
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QStringLiteral("e2e4"));
  }

  void theAnalysisWindowAppendsAndHides() {
    Session& s = p->session();
    AnalysisWindow* window = p->main().analysisWindow();
    QVERIFY(!window->isVisible());
    p->main().menus().analysisWindow->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Analysis"));
    QPlainTextEdit* text = window->textBox();
    QVERIFY(text->isReadOnly());

    // Carriage returns are dropped on display, so "\r\n" is shown as a single line break.
    s.AppendAnalysisText("first line\r\n");
    p->main().Refresh();
    QCOMPARE(text->toPlainText(), QStringLiteral("first line\n"));
    // Appended text arrives as a tail: the blocks already shown are kept, not rebuilt.
    text->document()->firstBlock().setUserState(42);
    s.AppendAnalysisText("second line\r\n");
    p->main().Refresh();
    QCOMPARE(text->toPlainText(), QStringLiteral("first line\nsecond line\n"));
    QCOMPARE(text->document()->firstBlock().userState(), 42);
    // A text that is not the old one plus more is shown anew.
    s.ReplaceAnalysisText("other\r\n");
    p->main().Refresh();
    QCOMPARE(text->toPlainText(), QStringLiteral("other\n"));

    // Closing the window hides it and clears the session's visible flag; the main window stays up.
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(!s.view().analysis.visible);
    QVERIFY(p->main().isVisible());
    p->main().menus().analysisWindow->trigger();
    QVERIFY(window->isVisible());
    // Reopening shows the text that was kept while the window was hidden.
    QCOMPARE(text->toPlainText(), QStringLiteral("other\n"));
  }

  void progressOfLongRunsInTheStatusBar() {
    auto* bar = p->main().findChild<QProgressBar*>(QStringLiteral("progress"));
    QVERIFY(bar != nullptr);
    QVERIFY(!bar->isVisible());
    FrontEnd& fe = p->app->frontEnd();
    // 250 of 1000 shows the bar at value 250, with the label as the status message.
    fe.Progress("Import", 250, 1000);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 250);
    QCOMPARE(p->main().statusBar()->currentMessage(), QStringLiteral("Import"));
    // When done equals the total, the bar is hidden and the message is cleared.
    fe.Progress("Import", 1000, 1000);
    QVERIFY(!bar->isVisible());
    QVERIFY(p->main().statusBar()->currentMessage().isEmpty());
  }

  void theGameBoxTakesSanAndTheWindowShowsTheLineSideAndCounts() {
    Session& s = p->session();
    auto* game = p->Child<QLineEdit>("tgame");
    auto* san = p->Child<QLabel>("sanLine");
    auto* counts = p->Child<QLabel>("bookCounts");
    BoardWidget* board = p->main().board();
    // The marker's colour as painted, and whether it stands level with the lower half.
    const auto marker = [board] {
      const QRectF rect = board->SideMarkerRect();
      const QImage image = board->grab().toImage();
      const QColor centre = image.pixelColor(rect.center().toPoint());
      return std::make_pair(centre.lightness() > 128 ? QStringLiteral("white") : QStringLiteral("black"),
                            rect.center().y() > board->height() / 2);
    };
    QCOMPARE(marker(), std::make_pair(QStringLiteral("white"), true));
    QCOMPARE(counts->text(), QStringLiteral("Entries: 0 | Book moves: 0"));

    Retype(game, QStringLiteral("1. e4 c5 2. Nf3"));
    QTest::keyClick(game, Qt::Key_Return);
    // The SAN tokens are converted to moves, and each of the three is stored as an entry.
    QCOMPARE(game->text(), QStringLiteral("e2e4 c7c5 g1f3"));  // the box keeps coordinates
    QCOMPARE(san->text(), QStringLiteral("1.e4 c5 2.Nf3"));
    // After 2.Nf3 Black is to move and is shown on top, so the marker is black and in the upper
    // half.
    QCOMPARE(marker(), std::make_pair(QStringLiteral("black"), false));
    QCOMPARE(counts->text(), QStringLiteral("Entries: 3 | Book moves: 0"));

    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    QCOMPARE(san->text(), QStringLiteral("1.e4 c5"));
    QCOMPARE(marker(), std::make_pair(QStringLiteral("white"), true));
    // Back returns to the position after c5. The book already holds one move from there, Nf3.
    QCOMPARE(counts->text(), QStringLiteral("Entries: 3 | Book moves: 1"));
    DragOnBoard(*p, "d2", "d4");
    QCOMPARE(san->text(), QStringLiteral("1.e4 c5 2.d4"));
    // d4 adds a fourth entry. No move is stored from the new position yet, so the book-move count
    // is 0.
    QCOMPARE(counts->text(), QStringLiteral("Entries: 4 | Book moves: 0"));
    p->main().menus().flipBoard->trigger();  // black below: the marker stays with Black's side
    QCOMPARE(marker(), std::make_pair(QStringLiteral("black"), true));

    // A token that is no move from its position: the message, nothing played.
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      // After e4 e5 the king cannot reach e3, so the line is rejected with one message box and the
      // game line is left as it was.
      Retype(game, QStringLiteral("e4 e5 Ke3"));
      QTest::keyClick(game, Qt::Key_Return);
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Invalid Gameline!")});
    }
    QCOMPARE(s.gameLine(), std::string("e2e4 c7c5 d2d4"));
    QCOMPARE(san->text(), QStringLiteral("1.e4 c5 2.d4"));
  }

  void theBookIsThereAgainAfterARestart() {
    const QString path = p->Path(QStringLiteral("book.cob"));
    DragOnBoard(*p, "e2", "e4");
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("9"));
    ClickBox(p->Child<QCheckBox>("eonly"));
    // The save clears the changes, so Close then leaves without a question.
    p->main().menus().save->trigger();
    {
      MessageBoxAnswerer answerer;
      p->main().menus().close->trigger();
      QVERIFY(answerer.texts.isEmpty());
    }

    // The next start proposes the same book; Open shows the stored move with its data.
    auto next = std::make_unique<BookManagerApp>(100'000);
    next->Show();
    auto* tpath = next->startWindow().findChild<QLineEdit*>(QStringLiteral("tpath"));
    // The start window of the next run proposes the path of the book that was just saved.
    QCOMPARE(tpath->text(), path);
    // Command1 opens the proposed book, so the start window gives way to the main window.
    QTest::mouseClick(next->startWindow().findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QVERIFY(next->started());
    QVERIFY(next->mainWindow().isVisible());
    QVERIFY(!next->startWindow().isVisible());
    QListWidget* list = next->mainWindow().moveList();
    const int e4 = LineOfMove(list, QStringLiteral("e2e4"));
    QCOMPARE(e4, 0);
    // The stored move is listed above the "---" row.
    QCOMPARE(list->item(1)->text(), QStringLiteral("---"));
    const QString line = list->item(0)->text();
    // The row shows the weight 9 that was typed before saving.
    QVERIFY2(line.contains(QStringLiteral("9")) && line.contains(QStringLiteral("100%")), qPrintable(line));
    QCOMPARE(next->session().book().entryCount(), 1);
    QCOMPARE(next->session().unsavedChanges(), 0);
  }
};

}  // namespace vbm::test

// QTEST_MAIN supplies main and the QApplication. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(vbm::test::MainWindowTest)
#include "main_window_test.moc"
