// The book move list with real pointer events: double-clicks play lines, a press opens the
// EditMove pop-up with the selected move's check marks, and its commands reach the book.
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

class MoveListViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  MoveListView* list() { return p->main().moveList(); }

  QPoint LinePos(int line) { return list()->visualItemRect(list()->item(line)).center(); }

  // A real double-click: press and release, then the double-click and its release.
  void DoubleClick(int line) {
    QVERIFY(line >= 0);
    list()->scrollToItem(list()->item(line));
    const QPoint at = LinePos(line);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, at);
  }

  void ReadFen(const char* fen) {
    Retype(p->Child<QLineEdit>("fen"), QString::fromLatin1(fen));
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
  }

  // The pop-up as the press opened it: check marks in menu order, or empty when it did not open.
  struct Popup {
    std::vector<bool> checks;
    int opened = 0;
    QPoint at;  // global position asked for
  };
  // Presses a line with the right button; the pop-up picks `choose` (a caption) or nothing.
  // An entry's caption without its mnemonic mark.
  static QString Caption(const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); }

  Popup PressLine(int line, const QString& choose = QString()) {
    Popup popup;
    list()->SetMenuRunner([&](QMenu* menu, const QPoint& globalPos) -> QAction* {
      ++popup.opened;
      popup.at = globalPos;
      QAction* chosen = nullptr;
      for (QAction* a : menu->actions()) {
        if (a->isCheckable()) popup.checks.push_back(a->isChecked());
        if (Caption(a) == choose) chosen = a;
      }
      return chosen;
    });
    list()->scrollToItem(list()->item(line));
    QTest::mousePress(list()->viewport(), Qt::RightButton, {}, LinePos(line));
    QTest::mouseRelease(list()->viewport(), Qt::RightButton, {}, LinePos(line));
    return popup;
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void doubleClickPlaysTheLineAndStoresIt() {
    Session& s = p->session();
    const int line = LineOfMove(list(), QStringLiteral("g1f3"));
    QVERIFY(line > 0);  // below the separator
    int menus = 0;
    list()->SetMenuRunner([&](QMenu*, const QPoint&) -> QAction* {
      ++menus;
      return nullptr;
    });
    DoubleClick(line);
    QCOMPARE(s.gameLine(), std::string("g1f3"));
    QCOMPARE(s.book().entryCount(), 1);
    QCOMPARE(s.unsavedChanges(), 1);
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QStringLiteral("g1f3"));
    QCOMPARE(s.view().board.shown[Sq("f3")], PieceCode{4});
    QCOMPARE(list()->count(), 21);  // black's replies
    QVERIFY(list()->selectedItems().isEmpty());
    // The first click of the double-click never opened the pop-up.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(menus, 0);

    // Back at the start, the move stands above the separator.
    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    QCOMPARE(s.gameLine(), std::string());
    QVERIFY(LineOfMove(list(), QStringLiteral("g1f3")) < LineOfMove(list(), QStringLiteral("e2e4")));
    QCOMPARE(list()->item(1)->text(), QStringLiteral("---"));
  }

  void doubleClickOnAPromotionLinePlaysThatPromotion() {
    Session& s = p->session();
    ReadFen("8/4P3/8/7k/8/8/8/4K3 w - - 0 1");
    const int knight = LineOfMove(list(), QStringLiteral("e7e8n"));
    QVERIFY(knight >= 0);
    QVERIFY(LineOfMove(list(), QStringLiteral("e7e8q")) >= 0);
    DoubleClick(knight);
    QCOMPARE(s.gameLine(), std::string("e7e8n"));
    QCOMPARE(s.view().board.shown[Sq("e8")], PieceCode{4});
    QCOMPARE(s.view().board.shown[Sq("e7")], kEmpty);
  }

  void clicksOnTheSeparatorOrNoLineDoNothing() {
    Session& s = p->session();
    const int separator = 0;
    QCOMPARE(list()->item(separator)->text(), QStringLiteral("---"));
    DoubleClick(separator);
    QVERIFY(s.gameLine().empty());
    QCOMPARE(PressLine(separator).opened, 0);
    QCOMPARE(s.book().entryCount(), 0);
  }

  void thePopUpShowsTheFlagsOfTheSelectedMove() {
    Session& s = p->session();
    // e2e4 with Priority, Tournament Priority and Flag (19) and weight 0, through the editor.
    DoubleClick(LineOfMove(list(), QStringLiteral("e2e4")));
    ClickBox(p->Child<QCheckBox>("etonly"));  // sets Priority too
    ClickBox(p->Child<QCheckBox>("edisable"));
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("0"));
    QCOMPARE(int(s.book()[s.currentEntry()].flags), 19);
    QCOMPARE(int(s.book()[s.currentEntry()].weight), 0);
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);

    const Popup book = PressLine(LineOfMove(list(), QStringLiteral("e2e4")));
    QCOMPARE(book.opened, 1);
    // Priority, Tournament Priority, Never, Tournament Never, Flag, Disable
    QCOMPARE(book.checks, (std::vector<bool>{true, true, false, false, true, true}));
    const Popup other = PressLine(LineOfMove(list(), QStringLiteral("d2d4")));
    QCOMPARE(other.opened, 1);
    QCOMPARE(other.checks, (std::vector<bool>(6, false)));
    // The pop-up opens 30 layout units (2 pixels at 96 dpi) right of the press.
    const int d4 = LineOfMove(list(), QStringLiteral("d2d4"));
    const QPoint press = list()->viewport()->mapTo(list(), LinePos(d4));
    const int offset = static_cast<int>(std::lround(30 * list()->logicalDpiX() / 1440.0));
    QCOMPARE(other.at, list()->mapToGlobal(press + QPoint(offset, 0)));
    QCOMPARE(s.book().entryCount(), 1);  // looking creates nothing
  }

  void aCommandChangesTheEntryAndReselectsTheMove() {
    Session& s = p->session();
    DoubleClick(LineOfMove(list(), QStringLiteral("e2e4")));
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    const int changes = s.unsavedChanges();

    // "Never" on a move below the separator creates its entry and moves it above.
    PressLine(LineOfMove(list(), QStringLiteral("d2d4")), QStringLiteral("Never"));
    const int d4 = LineOfMove(list(), QStringLiteral("d2d4"));
    QVERIFY(d4 >= 0);
    QCOMPARE(list()->currentRow(), d4);
    QCOMPARE(list()->selectedItems().size(), 1);
    QCOMPARE(s.view().main.listSelected, d4);
    QCOMPARE(s.book().entryCount(), 2);
    QCOMPARE(s.unsavedChanges(), changes + 1);
    const std::int32_t entry =
        s.book().FindEntry(s.currentHash(), ComputeMoveHash(s.position(), MoveWord(Sq("d2"), Sq("d4"), 0)));
    QVERIFY(entry >= 0);
    QCOMPARE(int(s.book()[entry].flags), 12);
    // At a freshly set-up position the editor is left empty and disabled.
    QVERIFY(!p->Child<QCheckBox>("enever")->isEnabled());

    // The marks follow: Never and Tournament Never now, and "Weight * 2" works on the same move.
    const Popup after = PressLine(d4, QStringLiteral("Weight * 2"));
    QCOMPARE(after.checks, (std::vector<bool>{false, false, true, true, false, false}));
    QCOMPARE(int(s.book()[s.book().FindEntry(s.currentHash(),
                                             ComputeMoveHash(s.position(), MoveWord(Sq("d2"), Sq("d4"), 0)))]
                     .weight),
             2);
    QCOMPARE(list()->currentRow(), LineOfMove(list(), QStringLiteral("d2d4")));
  }

  void theRealPopUpRunsTheChosenCommand() {
    Session& s = p->session();
    QStringList captions;
    QTimer chooser;
    chooser.setInterval(5);
    connect(&chooser, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr || !menu->isVisible()) return;
      chooser.stop();
      for (QAction* a : menu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : Caption(a));
      for (QAction* a : menu->actions()) {
        if (Caption(a) == QStringLiteral("Flag"))
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      }
    });
    chooser.start();
    const int line = LineOfMove(list(), QStringLiteral("b1c3"));
    QTest::mousePress(list()->viewport(), Qt::RightButton, {}, LinePos(line));
    QCOMPARE(captions, (QStringList{"Priority", "Tournament Priority", "Never", "Tournament Never", "Flag", "-",
                                    "Weight * 2", "Weight / 2", "Disable", "-", "Delete"}));
    const std::int32_t entry =
        s.book().FindEntry(s.currentHash(), ComputeMoveHash(s.position(), MoveWord(Sq("b1"), Sq("c3"), 0)));
    QVERIFY(entry >= 0);
    QCOMPARE(int(s.book()[entry].flags), 16);
  }

  void aLeftPressOpensThePopUpWhenNoDoubleClickFollows() {
    int opened = 0;
    list()->SetMenuRunner([&](QMenu*, const QPoint&) -> QAction* {
      ++opened;
      return nullptr;
    });
    const int line = LineOfMove(list(), QStringLiteral("c2c4"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, LinePos(line));
    QCOMPARE(list()->currentRow(), line);
    QCOMPARE(p->session().view().main.listSelected, line);
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 3000);
    QVERIFY(p->session().gameLine().empty());
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::MoveListViewTest)
#include "move_list_view_test.moc"
