// Engine > Run and Send Command in the window: the output list fed by the socket notifier,
// newest line on top in a fixed-pitch font, INS once the engine gave a number, and the stop.
#include <QFontMetrics>
#include <QInputDialog>
#include <QTest>

#include "engine/engine_link.h"
#include "support/fake_engine.h"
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
    DragOnBoard(*p, "e7", "e5");
    QTRY_COMPARE(Top(), QStringLiteral("info depth 3 score cp 27"));
    QCOMPARE(Output()->item(1)->text(), QStringLiteral("got go infinite"));
    QCOMPARE(Output()->item(2)->text(), QStringLiteral("got position startpos moves e2e4 e7e5"));
    QTRY_VERIFY(insert->isEnabled());
    QTest::mouseClick(insert, Qt::LeftButton);
    QCOMPARE(p->Child<QLineEdit>("evalue")->text(), QStringLiteral("27"));
    QCOMPARE(s().book()[s().book().currentEntry].value, -27);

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

  void aFloodingEngineLeavesTheWindowUsable() {
    WriteSetting("EnginePath", engines.Script("flood.sh", "exec yes 'info depth 1 score cp 7'"));
    const MainMenus& m = p->main().menus();
    m.engineRun->trigger();
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(20);
    QTest::qWait(500);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));  // other events still run
    QTRY_COMPARE(Output()->count(), static_cast<int>(EngineOutputReader::kMaxLines));
    const QString line = QStringLiteral("info depth 1 score cp 7");
    QCOMPARE(Output()->item(1)->text(), line);
    QVERIFY(line.startsWith(Top()));  // the newest line may still be arriving
    m.engineRun->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->app->engine().running(), 3000);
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
