// Room for what matters: the board keeps its size and place beside a long engine summary, the
// analysis window opens clear of the status bar and comes forward with its report, and the PGN
// window keeps one size that fits the screen, with a Cancel of its own.
#include <QFile>
#include <QGroupBox>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <csignal>
#include <functional>

#include "core/settings.h"
#include "support/fake_engine.h"
#include "ui/analysis_window.h"
#include "ui/pgn_parser_window.h"
#include "ui_test_support.h"

namespace vbm::test {

class WindowRoomTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  FakeEngines engines;
  const MainMenus& m() { return p->main().menus(); }

  // Calls `act` at every pass of the event loop while a run that can be stopped is going, until
  // it returns true.
  void WhileARunIsGoing(std::function<bool()> act) {
    auto* timer = new QTimer(this);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, [this, timer, act] {
      if (p->session().cancellable() && act()) timer->deleteLater();
    });
    timer->start();
  }
  // The board's place and size in the main window.
  QRect BoardRect() {
    BoardWidget* board = p->main().board();
    return QRect(board->mapTo(&p->main(), QPoint(0, 0)), board->size());
  }
  QRect StatusBarOnScreen() {
    QStatusBar* bar = p->main().statusBar();
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
  }

 private slots:
  void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void theBoardStaysPutBesideALongSummary() {
    // A full variation, and a second later a fail high that names only its first move.
    WriteSetting("EnginePath",
                 engines.Uci("long",
                             "echo 'info depth 20 seldepth 31 multipv 1 score cp 31 nodes 123456789 nps "
                             "1234567 pv e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7'\n"
                             "      sleep 1\n"
                             "      echo 'info depth 21 seldepth 33 multipv 1 score cp 45 lowerbound nodes "
                             "133456789 nps 1234567 pv e2e4'"));
    QTest::qWait(50);
    const QRect board = BoardRect();
    auto* summary = p->Child<QLabel>("lengineSummary");
    auto* output = p->Child<QListWidget>("EOutput");
    const QString full = QStringLiteral("1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6");
    m().engineRun->trigger();
    QTRY_COMPARE(summary->text(), QStringLiteral("depth 20  +0.31  1235 kN/s  ") + full);
    QTest::qWait(50);  // the layout settles
    QCOMPARE(BoardRect(), board);
    // The line is cut inside its column instead.
    auto* box = p->Child<QGroupBox>("engineBox");
    QVERIFY(summary->geometry().right() <= box->contentsRect().right());
    QVERIFY(box->geometry().right() <= p->main().centralWidget()->width());

    // The full variation stays after the fail high.
    QTRY_VERIFY(output->count() > 0 && output->item(0)->text().contains(QStringLiteral("lowerbound")));
    QCOMPARE(summary->text(), QStringLiteral("depth 21  +0.45  1235 kN/s  ") + full);
    QCOMPARE(BoardRect(), board);
    m().engineRun->trigger();
  }

  void theAnalysisWindowLeavesTheRunsControlsFreeAndComesForwardWithItsReport() {
    p->main().resize(p->main().minimumSize());
    DragOnBoard(*p, "e2", "e4");
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    m().analysisWindow->trigger();
    AnalysisWindow* analysis = p->main().analysisWindow();
    QVERIFY(QTest::qWaitForWindowExposed(analysis));
    QVERIFY(!analysis->frameGeometry().intersects(StatusBarOnScreen()));

    // The user goes back to the main window and starts a search: its report comes forward.
    p->main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p->main()));
    bool clear = false;
    WhileARunIsGoing([&] {
      clear = !analysis->frameGeometry().intersects(StatusBarOnScreen()) && p->main().cancelButton()->isVisible();
      return true;
    });
    m().analyses[1]->trigger();  // Find Flag
    QVERIFY(clear);
    QVERIFY(p->session().view().analysis.text.find("Analysis finished!") != std::string::npos);
    QTRY_VERIFY(analysis->isActiveWindow());
  }

  void thePgnWindowKeepsOneSizeThatFitsAndHasItsOwnCancel() {
    m().importPgn->trigger();
    PgnParserWindow* pgn = p->main().pgnWindow();
    QVERIFY(QTest::qWaitForWindowExposed(pgn));
    const QSize size = pgn->size();
    const QRect screen = pgn->screen()->availableGeometry();
    QVERIFY(size.width() <= screen.width() && size.height() <= screen.height());

    const auto read = [&](const QString& name, int games) {
      QByteArray text;
      for (int i = 0; i < games; ++i)
        text += "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n\n";
      QFile file(p->Path(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text);
      file.close();
      auto* path = pgn->findChild<QLineEdit*>(QStringLiteral("path"));
      path->selectAll();
      QTest::keyClicks(path, file.fileName());
      QTest::mouseClick(pgn->findChild<QPushButton*>(QStringLiteral("AddFile")), Qt::LeftButton);
    };

    // TASK 2 takes the place of TASK 1 at the same size, and back.
    read(QStringLiteral("one.pgn"), 1);
    QTest::mouseClick(pgn->findChild<QPushButton*>(QStringLiteral("Run")), Qt::LeftButton);  // Continue
    QVERIFY(pgn->findChild<QGroupBox*>(QStringLiteral("step2"))->isVisible());
    QTest::qWait(50);
    QCOMPARE(pgn->size(), size);
    QTest::mouseClick(pgn->findChild<QPushButton*>(QStringLiteral("backToTask1")), Qt::LeftButton);
    QVERIFY(pgn->findChild<QGroupBox*>(QStringLiteral("addFiles"))->isVisible());
    QTest::qWait(50);
    QCOMPARE(pgn->size(), size);

    // Its Cancel stops a reading.

    auto* cancel = pgn->findChild<QPushButton*>(QStringLiteral("pgnCancel"));
    QVERIFY(cancel != nullptr);
    QVERIFY(!cancel->isVisible());
    bool clicked = false;
    WhileARunIsGoing([&] {
      if (!cancel->isVisible() || !cancel->isEnabled()) return false;
      QTest::mouseClick(cancel, Qt::LeftButton);
      clicked = true;
      return true;
    });
    read(QStringLiteral("many.pgn"), 3000);
    QVERIFY(clicked);
    const QString line = pgn->findChild<QListWidget*>(QStringLiteral("Filelist"))->item(1)->text();
    QVERIFY2(line.endsWith(QStringLiteral(", cancelled)")), qPrintable(line));
    QVERIFY(!cancel->isVisible());
    QCOMPARE(pgn->size(), size);
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::WindowRoomTest)
#include "window_room_test.moc"
