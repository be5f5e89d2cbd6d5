// The PGN window driven through its widgets: opening from Import > PGN, reading files (Enter in
// the path box too), the enable rules and check-box cascades of the merge options, Back from
// TASK 2, Add to Book closing the window, a close without it taking the reading back, and the path
// remembered for the next window.
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "support/compressed_copies.h"
#include "ui/analysis_window.h"
#include "ui/pgn_parser_window.h"
#include "ui_test_support.h"

namespace vbm::test {

class PgnWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  PgnParserWindow* w = nullptr;

  template <typename T>
  T* W(const char* name) {
    T* child = w->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no widget %s", name);
    return child;
  }
  // A click where a user clicks: on the box of a check box or option button, else in the middle.
  void Click(const char* name) {
    QAbstractButton* b = W<QAbstractButton>(name);
    const bool box = qobject_cast<QCheckBox*>(b) != nullptr || qobject_cast<QRadioButton*>(b) != nullptr;
    QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(8, b->height() / 2) : b->rect().center());
  }
  bool Enabled(const char* name) { return W<QWidget>(name)->isEnabled(); }
  bool Checked(const char* name) { return W<QAbstractButton>(name)->isChecked(); }
  QString LabelText(const char* name) { return W<QLabel>(name)->text(); }

  QString WritePgn(const QString& name, const QByteArray& text) {
    const QString path = p->Path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(text);
    return path;
  }
  void TypePgnPath(const QString& path) {
    auto* edit = W<QLineEdit>("path");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, path);
  }
  // Reads a file through the window and returns to TASK 2.
  void ReadAndContinue() {
    TypePgnPath(WritePgn(QStringLiteral("g.pgn"), "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"));
    Click("AddFile");
    Click("Run");
  }

 private slots:
  void init() {
    VBM_START_ON_NEW_BOOK(p);
    p->main().menus().importPgn->trigger();
    w = p->main().pgnWindow();
    QVERIFY(w != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
  }
  void cleanup() {
    w = nullptr;
    p.reset();
  }

  void opensNotModalWithTask1AndItsDefaults() {
    QCOMPARE(w->windowTitle(), QStringLiteral("PGN Parser"));
    QVERIFY(!w->isModal());
    QVERIFY(p->main().isEnabled());
    QVERIFY(W<QGroupBox>("addFiles")->isVisible());
    QVERIFY(!W<QGroupBox>("step2")->isVisible());
    QCOMPARE(W<QGroupBox>("addFiles")->title(), QStringLiteral("TASK 1 - Add PGN Files"));
    QCOMPARE(W<QLineEdit>("path")->text(), QStringLiteral("small.pgn"));
    QCOMPARE(LabelText("maxply"), QStringLiteral("0"));
    QCOMPARE(W<QScrollBar>("HScroll1")->maximum(), 100);
    QCOMPARE(W<QScrollBar>("HScroll1")->pageStep(), 20);
    QVERIFY(!Checked("existingonly"));
    QCOMPARE(W<QPushButton>("Run")->text(), QStringLiteral("Continue"));
    QVERIFY(!Enabled("Run"));
    QCOMPARE(LabelText("progress"), QString());
    // The main window's own commands are refused only while the window reads or merges.
    p->main().menus().importPgn->trigger();
    QCOMPARE(p->main().pgnWindow(), w);
  }

  void aMissingFileSaysSoAndChangesNothing() {
    TypePgnPath(p->Path(QStringLiteral("none.pgn")));
    MessageBoxAnswerer answerer({QMessageBox::Ok});
    Click("AddFile");
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("ERROR: Couldn't load file!\n") + p->Path(QStringLiteral("none.pgn")) +
                         QStringLiteral(": No such file or directory")});
    QCOMPARE(W<QListWidget>("Filelist")->count(), 0);
    QVERIFY(!Enabled("Run"));
  }

  void readingDisablesTheControlsShowsProgressAndEnablesContinue() {
    TypePgnPath(WritePgn(QStringLiteral("g.pgn"), "[Event \"x\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Zz9 a6\n\n"));
    bool disabledWhileReading = false;
    bool statusBarShowedIt = false;
    const auto shown = w->model().changed;
    w->model().changed = [&] {
      shown();
      if (!Enabled("AddFile") && !Enabled("Reset") && !Enabled("HScroll1") && !Enabled("Run")) {
        disabledWhileReading = true;
      }
      // The main window's status bar shows the reading beside its Cancel button.
      const QString message = p->main().statusBar()->currentMessage();
      if (message.startsWith(QStringLiteral("Reading ")) && message.endsWith(QStringLiteral("g.pgn")) &&
          p->main().findChild<QProgressBar*>(QStringLiteral("progress"))->isVisible()) {
        statusBarShowedIt = true;
      }
    };
    Click("AddFile");
    QVERIFY(disabledWhileReading);
    QVERIFY(statusBarShowedIt);
    QCOMPARE(W<QListWidget>("Filelist")->count(), 1);
    QVERIFY2(W<QListWidget>("Filelist")->item(0)->text().contains(QStringLiteral("1 games, 1 cut short")),
             qPrintable(W<QListWidget>("Filelist")->item(0)->text()));
    QCOMPARE(LabelText("progress"), QStringLiteral("Progress:\n   Step 1/2: 100%"));
    QVERIFY(Enabled("Run"));
    QVERIFY(Enabled("AddFile"));
    QCOMPARE(w->model().buffer().size(), 4);
    QCOMPARE(p->session().book().entryCount(), 4);

    Click("Reset");
    QCOMPARE(W<QListWidget>("Filelist")->count(), 0);
    QCOMPARE(w->model().buffer().size(), 0);
    QVERIFY(!Enabled("Run"));
  }

  // A gzip file typed in the path box is read as the plain file would be, through the filters
  // typed in TASK 1; a filter typed wrongly is refused before anything is read.
  void readsCompressedFilesThroughTheFiltersTyped() {
    const QByteArray games =
        "[Event \"a\"]\n[WhiteElo \"2400\"]\n[BlackElo \"2350\"]\n\n1. e4 e5 1-0\n\n"
        "[Event \"b\"]\n[WhiteElo \"2400\"]\n[BlackElo \"1900\"]\n\n1. d4 d5 0-1\n\n";
    TypePgnPath(WritePgn(QStringLiteral("g.pgn.gz"), QByteArray::fromStdString(Gzip(games.toStdString()))));
    auto* minElo = W<QLineEdit>("minelo");
    QTest::keyClicks(minElo, QStringLiteral("23x"));
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      Click("AddFile");
      QCOMPARE(answerer.texts,
               QStringList{QStringLiteral("ERROR: Minimum Elo must be a whole number from 0 to 32767!")});
    }
    QCOMPARE(W<QListWidget>("Filelist")->count(), 0);
    QTest::keyClick(minElo, Qt::Key_Backspace);
    QTest::keyClicks(minElo, QStringLiteral("00"));
    Click("AddFile");
    QCOMPARE(W<QListWidget>("Filelist")->count(), 1);
    QVERIFY2(W<QListWidget>("Filelist")
                 ->item(0)
                 ->text()
                 .endsWith(QStringLiteral("(1 games, 1 below the minimum Elo skipped)")),
             qPrintable(W<QListWidget>("Filelist")->item(0)->text()));
    QCOMPARE(w->model().buffer().size(), 2);  // 1. e4 e5 only
    QVERIFY(Enabled("minelo") && Enabled("skipunknown"));
  }

  void continueShowsTask2WithItsDefaultsAndEnableRules() {
    ReadAndContinue();
    QVERIFY(!W<QGroupBox>("addFiles")->isVisible());
    QVERIFY(W<QGroupBox>("step2")->isVisible());
    QCOMPARE(W<QPushButton>("Run")->text(), QStringLiteral("Add to Book"));
    QCOMPARE(W<QLineEdit>("elo")->text(), QStringLiteral("2000"));
    QCOMPARE(LabelText("relval"), QStringLiteral("0%"));
    QCOMPARE(LabelText("mingame"), QStringLiteral("1"));
    QCOMPARE(W<QComboBox>("disablecol")->currentText(), QStringLiteral("None (load all)"));
    QCOMPARE(W<QComboBox>("setflagsfor")->currentText(), QStringLiteral("new positions"));
    QVERIFY(Checked("weightcalc0"));
    for (const char* name : {"deepest", "weightcalc0", "weightcalc1", "elo", "HScroll2", "HScroll3", "setflagsfor",
                             "eonly", "etonly", "enever", "etnever", "eflag"}) {
      QVERIFY2(!Enabled(name), name);
    }
    for (const char* name : {"weight1", "value1", "HScroll4", "manual", "disablecol", "setflags", "Run"}) {
      QVERIFY2(Enabled(name), name);
    }

    Click("value1");
    QVERIFY(Enabled("HScroll2") && Enabled("deepest"));
    Click("weight1");
    QVERIFY(Enabled("HScroll3") && Enabled("weightcalc0") && Enabled("weightcalc1"));
    QVERIFY(!Enabled("elo"));
    Click("weightcalc1");
    QVERIFY(Enabled("elo"));
    Click("weight1");
    QVERIFY(!Enabled("elo") && !Enabled("weightcalc1") && !Enabled("HScroll3"));
    Click("weight1");
    QVERIFY2(Enabled("elo"), "item 1 is still selected");
    Click("value1");
    QVERIFY(!Enabled("HScroll2") && !Enabled("deepest"));

    W<QScrollBar>("HScroll2")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(LabelText("relval"), QStringLiteral("20%"));
    W<QScrollBar>("HScroll3")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(LabelText("relwei"), QStringLiteral("20%"));
    W<QScrollBar>("HScroll4")->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(LabelText("mingame"), QStringLiteral("101"));
    QCOMPARE(w->model().MergeOptions().minOccurrence, 101);
  }

  void flagBoxCascades() {
    ReadAndContinue();
    Click("setflags");
    for (const char* name : {"setflagsfor", "eonly", "etonly", "enever", "etnever", "eflag"})
      QVERIFY2(Enabled(name), name);
    Click("etonly");  // Tournament Priority brings Priority
    QVERIFY(Checked("eonly") && Checked("etonly"));
    Click("enever");  // Never brings Tournament Never and clears both priorities
    QVERIFY(Checked("enever") && Checked("etnever") && !Checked("eonly") && !Checked("etonly"));
    Click("eonly");  // Priority clears both nevers
    QVERIFY(Checked("eonly") && !Checked("enever") && !Checked("etnever"));
    Click("etnever");  // Tournament Never clears both priorities, Never stays off
    QVERIFY(Checked("etnever") && !Checked("eonly") && !Checked("enever"));
    Click("eflag");
    Click("etnever");  // unchecking changes nothing else
    QVERIFY(Checked("eflag") && !Checked("etnever"));
    QCOMPARE(w->model().MergeOptions().chosenFlags, kFlagFlag);
    Click("setflags");
    QVERIFY(!Enabled("eflag") && !Enabled("setflagsfor"));
  }

  // The window holds the buffer that the reading thread fills and the merge worker reads: closing
  // it is refused while either runs, and the run ends with everything in place.
  void closingIsRefusedWhileReadingOrMerging() {
    QByteArray games;
    for (int i = 0; i < 300; ++i) games += "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n";
    TypePgnPath(WritePgn(QStringLiteral("many.pgn"), games));
    // A user closing the window again and again: the attempts that come while a run processes
    // the window's events count.
    int tried = 0;
    int refused = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (!p->session().busy()) return;
      ++tried;
      if (!w->close()) ++refused;
    });
    closer.start(0);
    Click("AddFile");
    QVERIFY(tried > 0);
    QCOMPARE(refused, tried);
    QVERIFY(w->isVisible());
    QCOMPARE(w->model().buffer().size(), 4);
    QCOMPARE(p->session().book().entryCount(), 4);

    Click("Run");  // Continue
    tried = refused = 0;
    Click("Run");  // Add to Book
    QVERIFY(tried > 0);
    QCOMPARE(refused, tried);
    QVERIFY(!w->isVisible());  // the merge done, the window closes itself
    const Book& book = p->session().book();
    QCOMPARE(book.entryCount(), 4);
    for (std::int32_t i = 0; i < book.entryCount(); ++i) QCOMPARE(static_cast<int>(book[i].flags), 0);
  }

  void enterAddsTheFileBackReturnsToTask1AndThePathIsRemembered() {
    const QString first = WritePgn(QStringLiteral("one.pgn"), "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n");
    TypePgnPath(first);
    QTest::keyClick(W<QLineEdit>("path"), Qt::Key_Return);
    QCOMPARE(W<QListWidget>("Filelist")->count(), 1);
    QVERIFY(!W<QPushButton>("backToTask1")->isVisible());
    Click("Run");  // Continue
    QVERIFY(W<QGroupBox>("step2")->isVisible());
    QVERIFY(W<QPushButton>("backToTask1")->isVisible());

    Click("backToTask1");
    QVERIFY(W<QGroupBox>("addFiles")->isVisible());
    QVERIFY(!W<QGroupBox>("step2")->isVisible());
    QVERIFY(!W<QPushButton>("backToTask1")->isVisible());
    QCOMPARE(W<QPushButton>("Run")->text(), QStringLiteral("Continue"));
    const QString second = WritePgn(QStringLiteral("two.pgn"), "[Result \"0-1\"]\n\n1. d4 d5 0-1\n\n");
    TypePgnPath(second);
    QTest::keyClick(W<QLineEdit>("path"), Qt::Key_Return);
    QCOMPARE(W<QListWidget>("Filelist")->count(), 2);
    Click("Run");
    Click("Run");  // Add to Book: both files' moves
    QVERIFY(!w->isVisible());
    QCOMPARE(p->session().book().entryCount(), 4);

    // The next window starts with the last file added.
    p->main().menus().importPgn->trigger();
    w = p->main().pgnWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(W<QLineEdit>("path")->text(), second);
    QCOMPARE(QString::fromStdString(ReadSetting("PgnPath", "")), second);
  }

  void closingWithoutAddToBookLeavesTheBookAsItWas() {
    Session& s = p->session();
    const std::int32_t unsaved = s.unsavedChanges();
    const auto lines = [this] {
      QStringList texts;
      const auto* list = p->Child<QListWidget>("Lto");
      for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
      return texts;
    };
    const QStringList listed = lines();
    ReadAndContinue();
    QCOMPARE(s.book().entryCount(), 3);  // the reading's moves, marked new
    QVERIFY(lines() != listed);
    QVERIFY(w->close());
    QCOMPARE(s.book().entryCount(), 0);
    QCOMPARE(s.unsavedChanges(), unsaved);
    QVERIFY(!p->main().menus().undo->isEnabled());
    QCOMPARE(lines(), listed);
  }

  void addToBookMergesAndCloses() {
    ReadAndContinue();
    QCOMPARE(p->session().book()[0].flags, kNewFromPgnMarker);
    W<QComboBox>("disablecol")->setCurrentIndex(1);  // Black (load White Moves only)
    Click("Run");
    QVERIFY(!w->isVisible());
    Session& s = p->session();
    QCOMPARE(s.book().entryCount(), 3);
    int disabled = 0;
    for (std::int32_t i = 0; i < s.book().entryCount(); ++i) {
      QCOMPARE(static_cast<int>(s.book()[i].flags), 0);
      if (s.book()[i].weight == 0) ++disabled;
    }
    QCOMPARE(disabled, 1);  // 1... e5
    QVERIFY(s.displayUpdatesOn());
    // Like the other imports it ends with a summary in the analysis window and the status bar.
    const QString summary = QStringLiteral("PGN import: 1 game read, 3 moves merged, 3 entries in the book");
    QCOMPARE(p->main().statusBar()->currentMessage(), summary);
    QVERIFY(p->main().analysisWindow()->textBox()->toPlainText().contains(summary));
    // The main window's list shows the merged book move.
    QCOMPARE(LineOfMove(p->Child<QListWidget>("Lto"), QStringLiteral("e2e4")), 0);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::PgnWindowTest)
#include "pgn_window_test.moc"
