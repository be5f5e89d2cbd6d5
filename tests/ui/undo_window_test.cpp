// Edit > Undo and Redo in the window: the keys, the menu's enabled state, the unsaved mark that
// follows the saved state, Delete's question, and a whole import taken back as one step.
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "core/session_guards.h"
#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

class UndoWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  Session& s() { return p->session(); }
  MoveListView* list() { return p->main().moveList(); }
  QString Title() { return p->main().windowHandle()->title(); }
  QByteArray BookBytes() {
    return QByteArray(reinterpret_cast<const char*>(s().book().data()), s().book().entryCount() * 12);
  }
  // A shortcut pressed on the board, with the window active again after any message box.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    p->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p->main()));
    p->main().board()->setFocus();
    QTest::keyClick(p->main().board(), key, modifiers);
  }
  // Presses the list line of `move` and picks `command` from its EditMove pop-up.
  void EditMove(const QString& move, const QString& command) {
    list()->SetMenuRunner([command](QMenu* menu, const QPoint&) -> QAction* {
      for (QAction* a : menu->actions()) {
        if (QString(a->text()).remove(QLatin1Char('&')) == command) return a;
      }
      return nullptr;
    });
    const int line = LineOfMove(list(), move);
    QVERIFY(line >= 0);
    const QPoint at = list()->visualItemRect(list()->item(line)).center();
    QTest::mousePress(list()->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list()->viewport(), Qt::RightButton, {}, at);
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void theKeysTakeChangesBackInOrderAndTheMarkFollows() {
    const MainMenus& m = p->main().menus();
    QCOMPARE(m.undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QVERIFY(m.redo->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));
    QVERIFY(m.redo->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Y"))));
    QVERIFY(!m.undo->isEnabled());
    QVERIFY(!m.redo->isEnabled());

    DragOnBoard(*p, "e2", "e4");
    p->main().menus().save->trigger();
    const QByteArray saved = BookBytes();
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("37"));  // one step, however many keys
    DragOnBoard(*p, "e7", "e5");
    const QByteArray changed = BookBytes();
    QVERIFY(m.undo->isEnabled());
    QCOMPARE(Title(), QStringLiteral("book.cob* - Talvik - Vodiroz Book Manager"));

    Key(Qt::Key_Z, Qt::ControlModifier);  // 1...e5
    QCOMPARE(s().book().entryCount(), 1);
    QVERIFY(m.redo->isEnabled());
    Key(Qt::Key_Z, Qt::ControlModifier);  // the weight
    QCOMPARE(BookBytes(), saved);
    QCOMPARE(s().unsavedChanges(), 0);
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
    Key(Qt::Key_Z, Qt::ControlModifier);  // 1.e4, stored before the save
    QCOMPARE(s().book().entryCount(), 0);
    QVERIFY(!m.undo->isEnabled());
    QCOMPARE(Title(), QStringLiteral("book.cob* - Talvik - Vodiroz Book Manager"));
    QCOMPARE(s().gameLine(), std::string("e2e4 e7e5"));  // the board stays

    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(BookBytes(), saved);
    QVERIFY(!p->main().isWindowModified());
    Key(Qt::Key_Y, Qt::ControlModifier);
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(BookBytes(), changed);
    QVERIFY(!m.redo->isEnabled());
    QCOMPARE(p->Child<QLineEdit>("eweight")->text(), QStringLiteral("1"));  // the editor shows 1...e5 again

    // A command that is running takes the keys away.
    {
      ScopedBusy busy(s());
      p->main().Refresh();
      QVERIFY(!m.undo->isEnabled());
    }
  }

  void deleteAsksWhenBookMovesLieBelowAndIsUndone() {
    Retype(p->Child<QLineEdit>("tgame"), QStringLiteral("e2e4 e7e5 g1f3"));
    QTest::keyClick(p->Child<QLineEdit>("tgame"), Qt::Key_Return);
    Retype(p->Child<QLineEdit>("tgame"), QString());
    QTest::keyClick(p->Child<QLineEdit>("tgame"), Qt::Key_Return);
    QVERIFY(s().gameLine().empty());
    const QByteArray before = BookBytes();
    {
      MessageBoxAnswerer answerer({MessageBoxAnswerer::kPressEnter});
      EditMove(QStringLiteral("e2e4"), QStringLiteral("Delete"));
      QCOMPARE(answerer.texts,
               QStringList{QStringLiteral("Delete this move? The 2 book moves below it will be unreachable.")});
      QStringList buttons = answerer.buttonTexts.value(0);
      buttons.sort();
      QCOMPARE(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
    }
    QCOMPARE(BookBytes(), before);  // Enter is No
    {
      MessageBoxAnswerer answerer({QMessageBox::Yes});
      EditMove(QStringLiteral("e2e4"), QStringLiteral("Delete"));
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(s().book().entryCount(), 2);
    QVERIFY(LineOfMove(list(), QStringLiteral("e2e4")) != 0);
    p->main().menus().undo->trigger();
    QCOMPARE(BookBytes(), before);
    QCOMPARE(LineOfMove(list(), QStringLiteral("e2e4")), 0);  // the list shows the book as it is again
  }

  void anImportIsOneStepAndABookTooLargeToCopyIsAskedAbout() {
    DragOnBoard(*p, "d2", "d4");
    const QByteArray before = BookBytes();
    QFile file(p->Path(QStringLiteral("lines.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("e2e4 e7e5 g1f3\nc2c4 c7c5\n");
    file.close();
    {
      PromptAnswerer prompts({p->Path(QStringLiteral("lines.txt"))});
      p->main().menus().importAlgebraic->trigger();
    }
    QCOMPARE(s().book().entryCount(), 6);
    p->main().menus().undo->trigger();
    QCOMPARE(BookBytes(), before);
    p->main().menus().redo->trigger();
    QCOMPARE(s().book().entryCount(), 6);

    // Past the memory bound the import says so before it starts; Cancel leaves everything.
    s().SetUndoMemoryBound(12);
    {
      MessageBoxAnswerer answerer({QMessageBox::Cancel});
      PromptAnswerer prompts({p->Path(QStringLiteral("lines.txt"))});
      p->main().menus().importAlgebraic->trigger();
      QCOMPARE(answerer.texts, QStringList{QString::fromLatin1(kCannotUndoQuestion)});
    }
    QCOMPARE(s().book().entryCount(), 6);
    QVERIFY(p->main().menus().undo->isEnabled());
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::UndoWindowTest)
#include "undo_window_test.moc"
