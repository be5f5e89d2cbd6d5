// Engine > Run and Send Command in the window: the output list fed by the socket notifier,
// newest line on top in a fixed-pitch font, INS once the engine gave a number, the stop, and
// Choose Engine… with the engine's name above its output.
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QTest>
#include <fstream>
#include <csignal>

#include "engine/engine_choice.h"
#include "engine/engine_link.h"
#include "support/fake_engine.h"
#include "ui/file_browse.h"
#include "ui_test_support.h"

namespace vbm::test {

class EngineMenuTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  FakeEngines engines;
  Session& s() { return p->session(); }
  QListWidget* Output() { return p->Child<QListWidget>("EOutput"); }
  QString Top() { return Output()->count() > 0 ? Output()->item(0)->text() : QString(); }

  // Answers the next "Command:" prompt with `text`.
  void AnswerPrompt(const QString& text) {
    QTimer::singleShot(50, this, [text] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog->setTextValue(text);
      dialog->accept();
    });
  }

 private slots:
  // Writing to an engine that has ended must fail with EPIPE, not end the program: the engine
  // process ignores SIGPIPE unless someone handles it, and Qt Test's crash handler would.
  void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
  void init() {
    VBM_START_ON_NEW_BOOK(p);
    // Echoes what it reads and gives a score for every "go infinite".
    WriteSetting("EnginePath", engines.Script("echo.sh",
                                              "while read -r line; do\n"
                                              "  echo \"got $line\"\n"
                                              "  [ \"$line\" = 'go infinite' ] && echo 'info depth 3 score cp 27'\n"
                                              "  [ \"$line\" = quit ] && exit 0\n"
                                              "done"));
  }
  void cleanup() { p.reset(); }

  void runShowsTheOutputAndInsTakesTheNumber() {
    const MainMenus& m = p->main().menus();
    const QFontMetrics metrics(Output()->font());  // fixed pitch: every letter as wide as the next
    QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    DragOnBoard(*p, "e2", "e4");
    auto* insert = p->Child<QPushButton>("eINS");
    QVERIFY(!insert->isEnabled());  // no engine has given a number

    m.engineRun->trigger();
    QVERIFY(m.engineRun->isChecked());
    QVERIFY(m.sendCommand->isEnabled());
    QVERIFY(p->app->engine().running());
    // The position on the board is analysed at once.
    QTRY_COMPARE(Top(), QStringLiteral("info depth 3 score cp 27"));
    QCOMPARE(Output()->item(2)->text(), QStringLiteral("got position startpos moves e2e4"));
    DragOnBoard(*p, "e7", "e5");
    QTRY_COMPARE(Top(), QStringLiteral("info depth 3 score cp 27"));
    QCOMPARE(Output()->item(1)->text(), QStringLiteral("got go infinite"));
    QCOMPARE(Output()->item(2)->text(), QStringLiteral("got position startpos moves e2e4 e7e5"));
    QTRY_VERIFY(insert->isEnabled());
    QTest::mouseClick(insert, Qt::LeftButton);
    QCOMPARE(p->Child<QLineEdit>("evalue")->text(), QStringLiteral("27"));
    QCOMPARE(s().book()[s().currentEntry()].value, -27);

    AnswerPrompt(QStringLiteral("isready"));
    m.sendCommand->trigger();
    QTRY_COMPARE(Top(), QStringLiteral("got isready"));
    QCOMPARE(Output()->count(), 1);  // the command cleared the list

    m.engineRun->trigger();
    QVERIFY(!m.engineRun->isChecked());
    QVERIFY(!m.sendCommand->isEnabled());
    QTRY_VERIFY(!p->app->engine().running());
    // After the run the list keeps its lines; a move clears it and goes nowhere.
    DragOnBoard(*p, "g1", "f3");
    QCOMPARE(Output()->count(), 0);
    QVERIFY(!p->app->engine().running());
  }

  void runWithoutAPathShowsTheMessageAndDropsTheCheckMark() {
    WriteSetting("EnginePath", "");
    MessageBoxAnswerer answerer;
    p->main().menus().engineRun->trigger();
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("ERROR: Specify \"EnginePath\" in the settings.ini file!")});
    QVERIFY(!p->main().menus().engineRun->isChecked());
    QVERIFY(!p->app->engine().running());
  }

  void aProgramThatCannotStartDropsTheCheckMark() {
    const std::string notExecutable = engines.File("engine.txt");
    std::ofstream(notExecutable) << "not a program\n";
    WriteSetting("EnginePath", notExecutable);
    MessageBoxAnswerer answerer;
    p->main().menus().engineRun->trigger();
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Error while starting process!")});
    QVERIFY(!p->main().menus().engineRun->isChecked());
    QVERIFY(!p->main().menus().sendCommand->isEnabled());
  }

  void aFloodingEngineLeavesTheWindowUsable() {
    WriteSetting("EnginePath", engines.Script("flood.sh", "exec yes 'info depth 1 score cp 7'"));
    const MainMenus& m = p->main().menus();
    m.engineRun->trigger();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(20);
    // Other events still run: the timer's ticks arrive while the flood goes on. A frozen loop
    // would never see them; a busy machine only sees them later.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 30000);
    QVERIFY(p->app->engine().running());
    QTRY_COMPARE(Output()->count(), static_cast<int>(EngineOutputReader::kMaxLines));
    const QString line = QStringLiteral("info depth 1 score cp 7");
    QCOMPARE(Output()->item(1)->text(), line);
    QVERIFY(line.startsWith(Top()));  // the newest line may still be arriving
    m.engineRun->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->app->engine().running(), 30000);
  }

  void chooseEngineStoresAUciEngineAndNamesItAboveItsOutput() {
    auto* box = p->Child<QGroupBox>("engineBox");
    QCOMPARE(box->title(), QStringLiteral("Engine"));
    QString chosen = QString::fromStdString(engines.Script("ends.sh", "echo hello"));
    FileDialogRequest asked;
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest& request) {
      asked = request;
      return chosen;
    });
    {
      MessageBoxAnswerer answerer({QMessageBox::Ok});
      p->main().menus().chooseEngine->trigger();
      QCOMPARE(answerer.texts,
               QStringList{QString::fromStdString(NotAnEngineMessage(chosen.toStdString(), kUciAnswerTime))});
    }
    QVERIFY(asked.mustExist);
    QCOMPARE(ReadSetting("EnginePath", ""), engines.File("echo.sh"));  // the refused program is not stored
    QCOMPARE(box->title(), QStringLiteral("Engine"));

    chosen = QString::fromStdString(engines.Uci("good", ""));
    {
      MessageBoxAnswerer answerer;
      p->main().menus().chooseEngine->trigger();
      QVERIFY(answerer.texts.isEmpty());
    }
    QCOMPARE(QString::fromStdString(ReadSetting("EnginePath", "")), chosen);
    QCOMPARE(box->title(), QStringLiteral("Engine: fake"));
    // Run starts the chosen engine: the next move reaches it.
    p->main().menus().engineRun->trigger();
    QVERIFY(p->app->engine().running());
    DragOnBoard(*p, "e2", "e4");
    QTRY_VERIFY(engines.Read("good.log").find("position startpos moves e2e4") != std::string::npos);
    p->main().menus().engineRun->trigger();
    SetFileDialogRunner({});
  }

  void closingTheWindowEndsTheEngine() {
    p->main().menus().engineRun->trigger();
    QVERIFY(p->app->engine().running());
    p->main().menus().close->trigger();
    QVERIFY(!p->app->engine().running());
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::EngineMenuTest)
#include "engine_menu_test.moc"
