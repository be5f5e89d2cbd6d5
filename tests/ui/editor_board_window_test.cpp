// Smaller things in the main window: the value box says from whose side it shows the value, the
// piece stays on the board while a move is refused, another book empties the editor, and the
// window lives while a chosen engine is asked whether it speaks UCI.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QTest>
#include <csignal>

#include "support/fake_engine.h"
#include "ui/file_browse.h"
#include "ui_test_support.h"

namespace vbm::test {

class EditorBoardWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  FakeEngines engines;
  const MainMenus& m() { return p->main().menus(); }
  void ApplyLine(const QString& line) {
    auto* game = p->Child<QLineEdit>("tgame");
    Retype(game, line);
    QTest::keyClick(game, Qt::Key_Return);
  }

 private slots:
  void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() {
    SetFileDialogRunner({});
    p.reset();
  }

  void theValueBoxSaysFromWhoseSideItShowsTheValue() {
    ApplyLine(QStringLiteral("e2e4 e7e5 f1c4"));
    auto* value = p->Child<QLineEdit>("evalue");
    Retype(value, QStringLiteral("-90"));
    QTest::mouseClick(p->Child<QPushButton>("bBack"), Qt::LeftButton);
    // The list shows the move with the opposite sign of what was typed, and so does the box
    // when the move is played again.
    auto* list = p->Child<QListWidget>("Lto");
    const int line = LineOfMove(list, QStringLiteral("f1c4"));
    QVERIFY(line >= 0);
    QVERIFY2(list->item(line)->text().split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QStringLiteral("90")),
             qPrintable(list->item(line)->text()));
    ApplyLine(QStringLiteral("e2e4 e7e5 f1c4"));
    QCOMPARE(value->text(), QStringLiteral("-90"));
    // Its tooltip says so, instead of claiming the list's sign.
    const QString tip = value->toolTip();
    QVERIFY2(!tip.contains(QStringLiteral("as the move list shows it")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("The move list shows the same value with the opposite sign")),
             qPrintable(tip));
  }

  void theDraggedPieceStaysOnTheBoardWhileAMoveIsRefused() {
    // The knight on e2 is pinned to its king by the rook on e8.
    Retype(p->Child<QLineEdit>("fen"), QStringLiteral("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1"));
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    BoardWidget* board = p->main().board();
    const QPoint centre = board->SquareCentre(Sq("e2"));
    const int half = board->SquareCentre(Sq("d2")).x() - centre.x();
    const QRect square(centre - QPoint(std::abs(half) / 2, std::abs(half) / 2), QSize(std::abs(half), std::abs(half)));
    const QImage before = board->grab(square).toImage();

    QStringList texts;
    QImage during;
    PieceCode shown = kEmpty;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      texts << box->text();
      shown = p->session().view().board.shown[Sq("e2")];
      during = board->grab(square).toImage();
      box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    DragOnBoard(*p, "e2", "c3");
    poll.stop();
    QCOMPARE(texts, QStringList{QStringLiteral("Illegal Move!")});
    QCOMPARE(shown, PieceCode{4});  // the white knight
    QVERIFY(during == before);
    QVERIFY(board->grab(square).toImage() == before);
    QVERIFY(p->session().gameLine().empty());
  }

  void anotherBookLeavesNoNumberOfTheOldOneInTheEditor() {
    DragOnBoard(*p, "e2", "e4");
    Retype(p->Child<QLineEdit>("evalue"), QStringLiteral("35"));
    m().save->trigger();
    QVERIFY(!p->Child<QLineEdit>("lmovehash")->text().isEmpty());
    QFile other(p->Path(QStringLiteral("other.cob")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest&) { return other.fileName(); });
    {
      MessageBoxAnswerer answerer;
      m().openBook->trigger();
      QVERIFY(answerer.texts.isEmpty());
    }
    QCOMPARE(p->session().bookPath(), other.fileName().toStdString());
    for (const char* name : {"eweight", "evalue", "lmovehash"}) {
      QVERIFY2(p->Child<QLineEdit>(name)->text().isEmpty(), name);
      QVERIFY2(!p->Child<QLineEdit>(name)->isEnabled() || QByteArray(name) == "lmovehash", name);
    }
  }

  void theWindowLivesWhileAChosenEngineIsAsked() {
    const QString slow = QString::fromStdString(
        engines.Script("slow.sh", "read -r cmd; sleep 1; echo 'id name slow'; echo uciok; exec cat > /dev/null"));
    SetFileDialogRunner([&](QWidget*, const FileDialogRequest&) { return slow; });
    int ticks = 0;
    bool busyPointer = false;
    bool commandsOff = true;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
      ++ticks;
      const QCursor* cursor = QApplication::overrideCursor();
      busyPointer = busyPointer || (cursor != nullptr && cursor->shape() == Qt::BusyCursor);
      commandsOff = commandsOff && !m().save->isEnabled();
    });
    timer.start();
    m().chooseEngine->trigger();
    const int during = ticks;
    timer.stop();
    // A frozen window sees no tick while the engine thinks; a busy machine sees fewer.
    QVERIFY2(during >= 5, qPrintable(QString::number(during)));
    QVERIFY(busyPointer);
    QVERIFY(commandsOff);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(m().save->isEnabled());
    QCOMPARE(p->Child<QGroupBox>("engineBox")->title(), QStringLiteral("Engine: slow"));
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::EditorBoardWindowTest)
#include "editor_board_window_test.moc"
