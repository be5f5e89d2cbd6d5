// The windows' questions that stand between the user and lost data: opening a file that is no
// book, and leaving with unsaved changes. Enter must never be the harmful answer.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ui_test_support.h"

namespace vbm::test {

class DataSafetyWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;

 private slots:
  void cleanup() { p.reset(); }

  void openingAFileThatIsNoBookAsksAndEnterCancels() {
    p = std::make_unique<Program>();
    const QString notes = p->Path(QStringLiteral("notes.txt"));
    const QByteArray text = "These are my notes about the opening book, seventy-eight bytes long.........\r\n";
    QCOMPARE(text.size(), 78);
    {
      QFile f(notes);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text);
    }
    p->TypePath(notes);
    {
      // Enter presses the box's default button, which has to be the refusing one: the next checks
      // find the book not started and the start window still shown.
      MessageBoxAnswerer answerer({MessageBoxAnswerer::kPressEnter});
      QTest::mouseClick(p->Child<QPushButton>("Command1"), Qt::LeftButton);
      QCOMPARE(answerer.texts,
               QStringList{notes + QStringLiteral(" does not look like a book file (its size is not a multiple of 12 "
                                                  "bytes). Open it anyway? Saving will rewrite it as a book.")});
      // The question offers exactly two buttons.
      QCOMPARE(answerer.buttonTexts.value(0).size(), 2);
    }
    QVERIFY(!p->app->started());
    QVERIFY(p->start().isVisible());
    {
      // The same click again, answered Ok this time, opens the file despite its size.
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      QTest::mouseClick(p->Child<QPushButton>("Command1"), Qt::LeftButton);
      QCOMPARE(answerer.texts.size(), 1);
    }
    QVERIFY(p->app->started());
    QCOMPARE(p->session().book().entryCount(), 6);
    QFile f(notes);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);  // opening alone writes nothing
  }

  void exitQuestionEnterStaysAndSaveSavesAndLeaves() {
    VBM_START_ON_NEW_BOOK(p);
    DragOnBoard(*p, "e2", "e4");
    QSignalSpy exits(p->app.get(), &BookManagerApp::exitRequested);
    {
      MessageBoxAnswerer answerer({MessageBoxAnswerer::kPressEnter});
      p->main().close();
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Unsaved changes, do you really want to exit?")});
      QStringList buttons = answerer.buttonTexts.value(0);
      // Sorted so the check holds whatever order the platform lays the buttons out in.
      buttons.sort();
      QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK"), QStringLiteral("Save")}));
    }
    QCOMPARE(exits.count(), 0);
    QVERIFY(p->main().isVisible());
    // Enter neither left nor saved: the book file is still empty.
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("book.cob"))).size(), 0);
    {
      MessageBoxAnswerer answerer({QMessageBox::Save});
      // Close from the menu goes through the same question; answering Save writes the book and
      // then leaves, so exitRequested fires once.
      p->main().menus().close->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(exits.count(), 1);
    QVERIFY(!p->main().isVisible());
    // The saved book holds the single e2e4 entry, 12 bytes.
    QCOMPARE(QFileInfo(p->Path(QStringLiteral("book.cob"))).size(), 12);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::DataSafetyWindowTest)
#include "data_safety_window_test.moc"
