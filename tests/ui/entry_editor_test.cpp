// The entry editor driven by clicks and typing: the flag boxes' cascades, the annotation, the
// weight and value boxes with their format errors, Auto Priority, and the game-line buttons.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "ui/board_view.h"
#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

class EntryEditorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  Session& s() { return p->session(); }
  const BookEntry& Current() { return s().book()[s().currentEntry()]; }
  QCheckBox* Box(const char* name) { return p->Child<QCheckBox>(name); }

  void PlayE4() {
    DragOnBoard(*p, "e2", "e4");
    QCOMPARE(s().gameLine(), std::string("e2e4"));
  }

  // The five boxes as shown: Priority, Tournament Priority, Never, Tournament Never, Flag.
  int ShownFlags() {
    int f = 0;
    const char* const names[] = {"eonly", "etonly", "enever", "etnever", "edisable"};
    for (int i = 0; i < 5; ++i) f |= Box(names[i])->isChecked() ? 1 << i : 0;
    return f;
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void theEditorIsOffUntilAMoveIsPlayed() {
    for (const char* name : {"eonly", "etonly", "enever", "etnever", "edisable"}) QVERIFY(!Box(name)->isEnabled());
    QVERIFY(!p->Child<QComboBox>("ecomment")->isEnabled());
    QVERIFY(!p->Child<QPushButton>("eINS")->isEnabled());
    // Clicking a disabled box changes nothing.
    ClickBox(Box("eonly"));
    QVERIFY(!Box("eonly")->isChecked());
    PlayE4();
    for (const char* name : {"eonly", "etonly", "enever", "etnever", "edisable"}) QVERIFY(Box(name)->isEnabled());
    QVERIFY(p->Child<QLineEdit>("eweight")->isEnabled());
  }

  void flagBoxesKeepTheFlagsConsistent() {
    PlayE4();
    struct Step {
      const char* box;
      int flags;    // the entry and the boxes afterwards
      int changes;  // unsaved changes counted by the click and its cascade
    };
    const Step steps[] = {
        {"etonly", 3, 2},                       // Tournament Priority sets Priority
        {"enever", 12, 4},                      // Never sets Tournament Never and clears both priorities
        {"etnever", 0, 2},                      // clearing Tournament Never clears Never
        {"edisable", 16, 1},                    // Flag is free
        {"etonly", 19, 2},   {"eonly", 16, 2},  // clearing Priority clears Tournament Priority
        {"etnever", 24, 1},  {"eonly", 17, 2},  // Priority clears Tournament Never
    };
    for (const Step& step : steps) {
      const int before = s().unsavedChanges();
      ClickBox(Box(step.box));
      QCOMPARE(int(Current().flags), step.flags);
      QCOMPARE(ShownFlags(), step.flags);
      QCOMPARE(s().unsavedChanges() - before, step.changes);
    }
  }

  void theAnnotationGoesIntoTheTopBits() {
    PlayE4();
    ClickBox(Box("eonly"));
    QCOMPARE(int(Current().flags), 1);
    auto* comment = p->Child<QComboBox>("ecomment");
    comment->setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(comment, Qt::Key_Down);  // "", !, !!, ?, ??
    QCOMPARE(comment->currentText(), QStringLiteral("??"));
    QCOMPARE(int(Current().flags), 1 + 4 * 32);
    // The list line of e2e4 carries the mark once the position comes back.
    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    QVERIFY(p->main().moveList()->item(0)->text().contains(QStringLiteral("e2e4??")));
  }

  void weightAndValueTextsWithTheirFormatErrors() {
    PlayE4();
    auto* weight = p->Child<QLineEdit>("eweight");
    auto* value = p->Child<QLineEdit>("evalue");
    auto* weightError = p->Child<QLabel>("eerrorweight");
    auto* valueError = p->Child<QLabel>("eerrorvalue");
    QCOMPARE(weightError->text(), QStringLiteral("Error - Wrong Format!"));
    QVERIFY(weightError->isHidden());
    QVERIFY(valueError->isHidden());

    // Typed a key at a time: every text on the way counts, so "256" leaves the 25 of "25".
    struct WeightCase {
      const char* text;
      int weight;
      bool error;
    };
    const WeightCase weights[] = {
        {"255", 255, false}, {"256", 25, true}, {"7", 7, false},  {"-1", 7, true},
        {"2.5", 2, true},    {"", 2, true},     {"abc", 2, true}, {" 12 ", 12, false},
    };
    for (const WeightCase& c : weights) {
      Retype(weight, QString::fromLatin1(c.text));
      QCOMPARE(weight->text(), QString::fromLatin1(c.text));
      QVERIFY2(int(Current().weight) == c.weight, c.text);
      QVERIFY2(weightError->isVisible() == c.error, c.text);
    }

    struct ValueCase {
      const char* text;
      int stored;
      bool error;
    };
    const ValueCase values[] = {
        {"35", -35, false},    {"-32767", 32767, false}, {"32768", -3276, true},
        {"", kNoValue, false}, {"x", kNoValue, true},
    };
    for (const ValueCase& c : values) {
      Retype(value, QString::fromLatin1(c.text));
      QVERIFY2(int(Current().value) == c.stored, c.text);
      QVERIFY2(valueError->isVisible() == c.error, c.text);
    }

    // Refilling the editor hides the labels; an entry without a value shows an empty box.
    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    PlayE4();
    QVERIFY(weightError->isHidden());
    QVERIFY(valueError->isHidden());
    QCOMPARE(weight->text(), QStringLiteral("12"));
    QCOMPARE(value->text(), QString());
  }

  void autoPriorityMarksNewEntries() {
    ClickBox(p->Child<QCheckBox>("bAuto"));
    QVERIFY(s().view().main.autoPriority);
    PlayE4();
    QCOMPARE(int(Current().flags), 1);
    QVERIFY(Box("eonly")->isChecked());
  }

  void gameLineAndFenButtons() {
    auto* game = p->Child<QLineEdit>("tgame");
    Retype(game, QStringLiteral("e2e4 e7e5 g1f3"));
    QTest::mouseClick(p->Child<QPushButton>("bApply"), Qt::LeftButton);
    QCOMPARE(s().gameLine(), std::string("e2e4 e7e5 g1f3"));
    QCOMPARE(s().book().entryCount(), 3);
    QCOMPARE(p->Child<QLabel>("llastmove")->text(), QStringLiteral("Last Move: g1f3"));
    QVERIFY(Box("eonly")->isEnabled());

    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    QCOMPARE(game->text(), QStringLiteral("e2e4 e7e5"));
    QCOMPARE(s().view().board.shown[Sq("g1")], PieceCode{4});

    // A bad line is refused with a message and plays nothing.
    Retype(game, QStringLiteral("e2e4 zz"));
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      QTest::mouseClick(p->Child<QPushButton>("bApply"), Qt::LeftButton);
      QCOMPARE(answerer.texts, QStringList{QStringLiteral("Invalid Gameline!")});
    }
    QCOMPARE(s().gameLine(), std::string("e2e4 e7e5"));

    Retype(p->Child<QLineEdit>("fen"), QStringLiteral("4k3/8/8/8/8/8/8/4K2R w K - 0 1"));
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    QVERIFY(game->text().isEmpty());
    QCOMPARE(s().view().board.shown[Sq("h1")], PieceCode{2});
    QCOMPARE(s().view().board.shown[Sq("e2")], kEmpty);
    QVERIFY(!Box("eonly")->isEnabled());
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::EntryEditorTest)
#include "entry_editor_test.moc"
