// The keyboard in the main window: mnemonics and shortcuts of the menus, Enter in the game-line
// and FEN boxes, the keys of the book move list and the board, and the Tab order.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

// Qt Test fixture: each private slot is a test case, and init and cleanup run around every one of
// them, so each test works on a program of its own.
class KeyboardTest : public QObject {
  Q_OBJECT

 private:
  // The program under test. It is built in init and destroyed in cleanup, so window, focus and
  // session state never carry over from one test to the next.
  std::unique_ptr<Program> p;
  // Reads through p, so it is valid only between init and cleanup.
  MoveListView* list() { return p->main().moveList(); }

  // Every entry of the menus below `actions` has a mnemonic, none twice in one menu.
  static void ExpectMnemonics(const QList<QAction*>& actions) {
    // Lower-cased letters already taken at this menu level. Each recursive call has its own set,
    // so a submenu may reuse a letter of its parent.
    QSet<QChar> seen;
    for (QAction* a : actions) {
      if (a->isSeparator()) continue;
      // The mnemonic is the character after the first '&'. The check fails when there is no '&' or
      // the '&' is the last character; for example "&Book" gives 'b'.
      const int amp = a->text().indexOf(QLatin1Char('&'));
      QVERIFY2(amp >= 0 && amp + 1 < a->text().size(), qPrintable(a->text()));
      const QChar key = a->text().at(amp + 1).toLower();
      QVERIFY2(!seen.contains(key), qPrintable(a->text()));
      seen.insert(key);
      // Submenus are checked recursively, each against its own set.
      if (a->menu() != nullptr) ExpectMnemonics(a->menu()->actions());
    }
  }

 private slots:
  // Runs before each test, so every test starts from the main window on a new book.
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  // The move list's edit-move pop-up is not reached from the menu bar, so it is checked
  // separately.
  void everyMenuEntryHasAMnemonicAndTheStandardShortcuts() {
    ExpectMnemonics(p->main().menuBar()->actions());
    ExpectMnemonics(list()->editMoveMenu().menu->actions());
    const MainMenus& m = p->main().menus();
    QCOMPARE(m.book->menuAction()->text(), QStringLiteral("&Book"));
    QCOMPARE(m.save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(m.close->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(m.exportBook->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(m.copyFen->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    QCOMPARE(m.flipBoard->shortcut(), QKeySequence(QStringLiteral("F")));
  }

  void altBAndF10OpenTheBookMenu() {
    const QMenu* book = p->main().menus().book;
    // F10 goes to the focused window, so the main window must be active before the key is sent.
    p->main().activateWindow();
    QTest::keyClick(&p->main(), Qt::Key_F10);
    // QTRY_ waits for the event loop, because the pop-up opens asynchronously after the key press.
    QTRY_COMPARE(QApplication::activePopupWidget(), book);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!book->isVisible());
    // After Escape the menu bar can keep Book highlighted. Clearing the active entry makes Alt+B
    // open Book from a resting bar, rather than from F10's leftover state.
    p->main().menuBar()->setActiveAction(nullptr);
    QTest::keyClick(&p->main(), Qt::Key_B, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), book);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  }

  void shortcutsRunTheirCommands() {
    QWidget* board = p->main().board();
    board->setFocus();
    QTest::keyClick(board, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // At the start of a new book the position is the start position, so Ctrl+Shift+C must copy
    // kStartFen.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kStartFen.data(), kStartFen.size()));
    QTest::keyClick(board, Qt::Key_F);
    QVERIFY(p->session().view().board.flipped);
    // The checkable menu entry follows the session's flipped flag.
    QVERIFY(p->main().menus().flipBoard->isChecked());
    // Typed into a text box, F is a letter.
    auto* game = p->Child<QLineEdit>("tgame");
    game->setFocus();
    QTest::keyClicks(game, QStringLiteral("f"));
    QCOMPARE(game->text(), QStringLiteral("f"));
    QVERIFY(p->session().view().board.flipped);
    board->setFocus();
    QTest::keyClick(board, Qt::Key_F);
    QVERIFY(!p->session().view().board.flipped);

    // The drag leaves one unsaved change, so Ctrl+Q asks. Cancel keeps the program open.
    DragOnBoard(*p, "e2", "e4");
    MessageBoxAnswerer answerer({QMessageBox::Cancel});
    QTest::keyClick(board, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unsaved changes, do you really want to exit?")});
    // The message box took activation away. The window is activated again so that Ctrl+S reaches
    // its shortcut.
    p->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p->main()));
    QTest::keyClick(board, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(p->session().unsavedChanges(), 0);
  }

  void enterAppliesTheGameLineAndReadsTheFen() {
    Session& s = p->session();
    auto* game = p->Child<QLineEdit>("tgame");
    Retype(game, QStringLiteral("e2e4 e7e5"));
    QTest::keyClick(game, Qt::Key_Return);
    // Return applies the line, and a new book stores one entry for each of its two moves.
    QCOMPARE(s.gameLine(), std::string("e2e4 e7e5"));
    QCOMPARE(s.book().entryCount(), 2);

    auto* fen = p->Child<QLineEdit>("fen");
    Retype(fen, QStringLiteral("4k3/8/8/8/8/8/8/4K2R w K - 0 1"));
    // Keypad Enter is accepted as well. Reading a FEN drops the game line, and the board matches
    // the FEN instead of the start position.
    QTest::keyClick(fen, Qt::Key_Enter);
    QCOMPARE(s.gameLine(), std::string());
    QCOMPARE(s.position().board[Sq("h1")], PieceCode{2});
    QCOMPARE(s.position().board[Sq("a1")], kEmpty);
  }

  void theListIsUsedFromTheKeyboard() {
    Session& s = p->session();
    list()->setFocus();
    // Row 0 is the separator; Down reaches the first move below it.
    for (int i = 0; i < 3 && s.view().main.listSelected < 1; ++i) QTest::keyClick(list(), Qt::Key_Down);
    QCOMPARE(s.view().main.listSelected, 1);
    // The second space-separated field of the row is the move; value(1) yields an empty string
    // when the row has fewer fields.
    const QString move = list()->item(1)->text().split(QLatin1Char(' ')).value(1);
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Down);
    // Up and then Down come back to row 1, and Return plays that move alone.
    QTest::keyClick(list(), Qt::Key_Return);
    QCOMPARE(QString::fromStdString(s.gameLine()), move);
    QCOMPARE(s.book().entryCount(), 1);

    // The Menu key and Shift+F10 open the pop-up for the selected line.
    int opened = 0;
    QString firstEntry;
    // The runner replaces the pop-up's blocking exec. It counts the openings, keeps the first
    // caption without its mnemonic mark, and returns that action as if the user had chosen it.
    list()->SetMenuRunner([&](QMenu* menu, const QPoint&) -> QAction* {
      ++opened;
      firstEntry = menu->actions().value(0)->text().remove(QLatin1Char('&'));
      return menu->actions().value(0);  // Priority
    });
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Down);
    // The two presses move into the replies listed after the first move. Row 0 is excluded so that
    // the row names a move.
    const int row = s.view().main.listSelected;
    QVERIFY(row > 0);
    const QString reply = list()->item(row)->text().split(QLatin1Char(' ')).value(1);
    QTest::keyClick(list(), Qt::Key_Menu);
    QCOMPARE(opened, 1);
    QCOMPARE(firstEntry, QStringLiteral("Priority"));
    QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(opened, 2);
    // Priority twice: on, then off again; the reply is in the book now.
    QCOMPARE(s.book().entryCount(), 2);
    // The selection stays on the reply after both pop-up commands.
    QCOMPARE(LineOfMove(list(), reply), s.view().main.listSelected);

    // Left (list) and Backspace (board) take the last move back.
    QTest::keyClick(list(), Qt::Key_Left);
    QCOMPARE(s.gameLine(), std::string());
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Return);
    // One coordinate move such as "e2e4" is four characters long.
    QCOMPARE(s.gameLine().size(), 4u);
    p->main().board()->setFocus();
    QTest::keyClick(p->main().board(), Qt::Key_Backspace);
    QCOMPARE(s.gameLine(), std::string());
  }

  void tabGoesThroughTheWindowInReadingOrder() {
    DragOnBoard(*p, "e2", "e4");  // the editor is enabled once an entry is current; INS waits for an engine number
    p->main().activateWindow();
    p->main().board()->setFocus();
    // The start name followed by 15 Tab presses gives the 16 names compared below.
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 15; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"IBoard", "Lto", "eonly", "etonly", "enever", "etnever", "edisable", "ecomment",
                                 "eweight", "evalue", "bAuto", "tgame", "bApply", "bBack", "fen", "bReadFen"}));
  }
};

}  // namespace vbm::test

// QTEST_MAIN supplies main and the QApplication. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(vbm::test::KeyboardTest)
#include "keyboard_test.moc"
