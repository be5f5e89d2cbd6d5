// The book's state in the window: the undo keys act on the book wherever the focus is, typing
// after a Redo is a step of its own, the title's `*` and the question before leaving say whether
// the book differs from its file, and Undo and Redo wait while the PGN window is open.
#include <QTest>
#include <QWindow>

#include "ui/pgn_parser_window.h"
#include "ui_test_support.h"

namespace vbm::test {

class BookStateWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  Session& s() { return p->session(); }
  const MainMenus& m() { return p->main().menus(); }
  QString Title() { return p->main().windowHandle()->title(); }
  QByteArray BookBytes() {
    return QByteArray(reinterpret_cast<const char*>(s().book().data()), s().book().entryCount() * 12);
  }
  // A key pressed with the focus in `widget`, the main window active.
  void KeyIn(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    p->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p->main()));
    widget->setFocus();
    QTest::keyClick(widget, key, modifiers);
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void theUndoKeysActOnTheBookWhereverTheFocusIs() {
    DragOnBoard(*p, "e2", "e4");
    m().save->trigger();
    const QByteArray saved = BookBytes();
    const char* const boxes[] = {"eweight", "evalue", "tgame", "fen", "lhash", "lmovehash"};
    for (const char* name : boxes) {
      auto* box = p->Child<QLineEdit>(name);
      QVERIFY2(box != nullptr, name);
      Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("37"));
      const QByteArray changed = BookBytes();
      QVERIFY(changed != saved);
      const QString text = box->text();

      KeyIn(box, Qt::Key_Z, Qt::ControlModifier);
      QVERIFY2(BookBytes() == saved, name);
      QVERIFY2(!p->main().isWindowModified(), name);
      QVERIFY2(m().redo->isEnabled(), name);
      if (box->objectName() != QStringLiteral("eweight")) QCOMPARE(box->text(), text);  // its own text stays
      QCOMPARE(p->Child<QLineEdit>("eweight")->text(), QStringLiteral("1"));

      KeyIn(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      QVERIFY2(BookBytes() == changed, name);
      KeyIn(box, Qt::Key_Z, Qt::ControlModifier);
      KeyIn(box, Qt::Key_Y, Qt::ControlModifier);
      QVERIFY2(BookBytes() == changed, name);
      QVERIFY2(p->main().isWindowModified(), name);
      m().undo->trigger();  // back to the saved book for the next box
    }
  }

  void typingAfterARedoIsAStepOfItsOwn() {
    DragOnBoard(*p, "e2", "e4");
    auto* weight = p->Child<QLineEdit>("eweight");
    Retype(weight, QStringLiteral("3"));
    ClickBox(p->Child<QCheckBox>("edisable"));  // another change ends the typing
    Retype(weight, QStringLiteral("7"));
    m().undo->trigger();
    QCOMPARE(weight->text(), QStringLiteral("3"));
    m().redo->trigger();
    QCOMPARE(weight->text(), QStringLiteral("7"));
    Retype(weight, QStringLiteral("8"));
    m().undo->trigger();
    QCOMPARE(weight->text(), QStringLiteral("7"));
    QCOMPARE(s().book()[s().currentEntry()].weight, 7);
  }

  void theMarkAndTheQuestionSayWhetherTheBookDiffersFromItsFile() {
    auto* game = p->Child<QLineEdit>("tgame");
    Retype(game, QStringLiteral("e2e4 e7e5 g1f3"));
    QTest::keyClick(game, Qt::Key_Return);
    m().save->trigger();
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));

    // Known moves played again change no byte of the book.
    QTest::keyClick(game, Qt::Key_Return);  // the line replayed
    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    DragOnBoard(*p, "g1", "f3");                                  // a book move dropped
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("1"));  // the weight it has
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
    {
      MessageBoxAnswerer answerer;
      m().stats->trigger();
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Entries: 3\nUnsaved: false")});
    }

    // A real change: the mark, and leaving asks.
    Retype(p->Child<QLineEdit>("eweight"), QStringLiteral("2"));
    QCOMPARE(Title(), QStringLiteral("book.cob* - Talvik - Vodiroz Book Manager"));
    {
      MessageBoxAnswerer answerer({QMessageBox::Cancel});
      p->main().close();
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unsaved changes, do you really want to exit?")});
    }
    QVERIFY(p->main().isVisible());
    // Undone, the book is its file's again: leaving asks nothing.
    m().undo->trigger();
    QCOMPARE(Title(), QStringLiteral("book.cob - Talvik - Vodiroz Book Manager"));
    MessageBoxAnswerer answerer;
    p->main().close();
    QVERIFY(answerer.texts.isEmpty());
    QVERIFY(!p->main().isVisible());
  }

  void undoAndRedoWaitWhileThePgnWindowIsOpen() {
    DragOnBoard(*p, "e2", "e4");
    DragOnBoard(*p, "e7", "e5");
    m().undo->trigger();
    QVERIFY(m().undo->isEnabled());
    QVERIFY(m().redo->isEnabled());
    const QByteArray before = BookBytes();

    m().importPgn->trigger();
    PgnParserWindow* pgn = p->main().pgnWindow();
    QVERIFY(QTest::qWaitForWindowExposed(pgn));
    QVERIFY(!m().undo->isEnabled());
    QVERIFY(!m().redo->isEnabled());
    KeyIn(p->main().board(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(BookBytes(), before);

    pgn->close();
    QTRY_VERIFY(m().undo->isEnabled());
    QVERIFY(m().redo->isEnabled());
    KeyIn(p->main().board(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s().book().entryCount(), 0);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::BookStateWindowTest)
#include "book_state_window_test.moc"
