// Long runs in the windows: the analyses and imports started from the menus, what the board and
// the editor do after them, and a full book.
#include <QFile>
#include <QMenuBar>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "ui/analysis_window.h"
#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

class LongRunTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;

  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = p->Path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
  }

  static Position StartPosition() {
    Position pos;
    pos.SetStartPosition();
    return pos;
  }

  // Chooses an entry of a menu of the menu bar with the pointer, as a user does.
  void ClickMenu(QMenu* menu, QAction* action) {
    QMenuBar* bar = p->main().menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

  // Calls `act` at every pass of the event loop while a run that can be stopped is going, until
  // it returns true.
  void WhileARunIsGoing(std::function<bool()> act) {
    auto* timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, [this, timer, act] {
      if (p->session().cancellable() && act()) timer->deleteLater();
    });
    timer->start();
  }

  // A text file of 20 one-move lines, each a different first move, so a whole import stores 20
  // entries (repeated `times` for a run with more event checks); and its import through the menu.
  QString TwentyLines(int times = 1) {
    QByteArray text;
    const char* const moves[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                 "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    for (int i = 0; i < times; ++i) {
      for (const char* m : moves) text += QByteArray(m) + "\n";
    }
    return WriteFile(QStringLiteral("twenty.txt"), text);
  }
  void ImportFromTheMenu(const QString& path) {
    PromptAnswerer prompts({path});
    p->main().menus().importAlgebraic->trigger();
  }

  // Back to the start position through the Read Fen button.
  void ReadStartFen() { QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton); }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void aDropIsPlayedRightAfterAnAnalysis() {
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    ReadStartFen();
    ClickMenu(p->main().menus().analysis, p->main().menus().analyses[1]);  // Find Flag
    QVERIFY(p->session().view().analysis.text.find("Analysis finished!") != std::string::npos);

    DragOnBoard(*p, "e2", "e4");
    QCOMPARE(p->session().gameLine(), std::string("e2e4"));
    QCOMPARE(p->session().view().board.shown[Sq("e4")], PieceCode{5});
  }

  void aDropIsPlayedRightAfterAnImport() {
    const QString path = WriteFile(QStringLiteral("lines.txt"), "e2e4 e7e5\n");
    {
      PromptAnswerer prompts({path});
      p->main().menus().importAlgebraic->trigger();
      QCOMPARE(prompts.prompts, QStringList{QStringLiteral("Path")});
    }
    QCOMPARE(p->session().book().entryCount(), 2);
    DragOnBoard(*p, "d2", "d4");
    QCOMPARE(p->session().gameLine(), std::string("d2d4"));
  }

  void theCancelButtonStopsAnImport() {
    QPushButton* cancel = p->main().cancelButton();
    QVERIFY(!cancel->isVisible());
    bool seen = false;
    WhileARunIsGoing([&] {
      seen = cancel->isVisible();
      QTest::mouseClick(cancel, Qt::LeftButton);
      return true;
    });
    ImportFromTheMenu(TwentyLines());
    QVERIFY(seen);
    // The first line was imported before the first event check; the rest was not.
    QCOMPARE(p->session().book().entryCount(), 1);
    QVERIFY(!cancel->isVisible());
    QCOMPARE(p->session().position(), StartPosition());
    // The next import runs to its end.
    ImportFromTheMenu(TwentyLines());
    QCOMPARE(p->session().book().entryCount(), 20);
  }

  void escapeStopsAnAnalysisAndTheWindowSaysSo() {
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    ReadStartFen();
    WhileARunIsGoing([&] {
      QTest::keyClick(p->main().board(), Qt::Key_Escape);
      return true;
    });
    p->main().menus().analyses[1]->trigger();  // Find Flag
    const std::string& text = p->session().view().analysis.text;
    QVERIFY2(text.find("Analysis cancelled!") != std::string::npos, text.c_str());
    QVERIFY(text.find("Analysis finished!") == std::string::npos);
    QVERIFY(p->main().analysisWindow()->isVisible());
    QCOMPARE(p->session().position(), StartPosition());
    DragOnBoard(*p, "d2", "d4");
    QCOMPARE(p->session().gameLine(), std::string("d2d4"));
  }

  // Book > Close during a run reaches the exit question through the menu bar; Cancel there lets
  // the run go on, OK stops it and leaves once it has returned.
  void closeDuringARunAsksThenStopsItAndLeaves() {
    DragOnBoard(*p, "e2", "e4");
    QSignalSpy exits(p->app.get(), &BookManagerApp::exitRequested);
    // The menu and the two questions take several event checks, more than a short run passes at
    // the windows' usual pace.
    p->app->frontEnd().SetEventInterval(std::chrono::milliseconds{0});
    const MainMenus& m = p->main().menus();
    QMenuBar* bar = p->main().menuBar();
    MessageBoxAnswerer answerer({QMessageBox::Cancel, QMessageBox::Ok});
    int closes = 0;
    WhileARunIsGoing([&] {
      if (!m.book->isVisible()) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m.book->menuAction()).center());
        return false;
      }
      QTest::mouseClick(m.book, Qt::LeftButton, {}, m.book->actionGeometry(m.close).center());
      return ++closes == 2;
    });
    ImportFromTheMenu(TwentyLines(100));
    QCOMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts.value(0), QStringLiteral("Unsaved changes, do you really want to exit?"));
    QCOMPARE(p->main().statusBar()->currentMessage(), QStringLiteral("Import cancelled"));
    QTRY_COMPARE(exits.count(), 1);
    QVERIFY(!p->main().isVisible());
    QVERIFY(!p->session().busy());
  }

  void aFullBookStillPlaysTheMove() {
    p = std::make_unique<Program>(2);
    QVERIFY(p->StartWithNewBook());
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    QCOMPARE(p->session().book().entryCount(), 2);
    MessageBoxAnswerer answerer;
    DragOnBoard(*p, "g1", "f3");
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Saving the new position not possible! Max storage reached!")});
    QCOMPARE(p->session().gameLine(), std::string("e2e4 e7e5 g1f3"));
    QCOMPARE(p->session().book().entryCount(), 2);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::LongRunTest)
#include "long_run_test.moc"
