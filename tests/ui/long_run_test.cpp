// Long runs in the windows: the analyses and imports started from the menus, what the board and
// the editor do after them, and a full book.
#include <QFile>
#include <QMenuBar>
#include <QTest>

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

  // Chooses an entry of a menu of the menu bar with the pointer, as a user does.
  void ClickMenu(QMenu* menu, QAction* action) {
    QMenuBar* bar = p->main().menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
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
    QVERIFY(p->session().view.analysis.text.find("Analysis finished!") != std::string::npos);

    DragOnBoard(*p, "e2", "e4");
    QCOMPARE(p->session().gameLine, std::string("e2e4"));
    QCOMPARE(p->session().view.board.shown[Sq("e4")], PieceCode{5});
  }

  void aDropIsPlayedRightAfterAnImport() {
    const QString path = WriteFile(QStringLiteral("lines.txt"), "e2e4 e7e5\n");
    {
      PromptAnswerer prompts({path});
      p->main().menus().importAlgebraic->trigger();
      QCOMPARE(prompts.prompts, QStringList{QStringLiteral("Path")});
    }
    QCOMPARE(p->session().book.entryCount(), 2);
    DragOnBoard(*p, "d2", "d4");
    QCOMPARE(p->session().gameLine, std::string("d2d4"));
  }

  void aFullBookStillPlaysTheMove() {
    p = std::make_unique<Program>(2);
    QVERIFY(p->StartWithNewBook());
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    QCOMPARE(p->session().book.entryCount(), 2);
    MessageBoxAnswerer answerer;
    DragOnBoard(*p, "g1", "f3");
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Saving the new position not possible! Max storage reached!")});
    QCOMPARE(p->session().gameLine, std::string("e2e4 e7e5 g1f3"));
    QCOMPARE(p->session().book.entryCount(), 2);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::LongRunTest)
#include "long_run_test.moc"
