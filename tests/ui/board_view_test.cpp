// The board with real pointer events: drags that play, drops that change nothing, the drag image,
// the board's size and the piece asked for when a pawn reaches its last rank.
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "core/board_geometry.h"
#include "core/session_guards.h"
#include "ui/board_view.h"
#include "ui/move_list_view.h"
#include "ui_test_support.h"

namespace vbm::test {

// Drives the real board widget with synthetic mouse events through QTest and checks both the
// session's view state and the window's widgets, which it finds by object name. Qt runs init
// before each private slot and cleanup after it, so every test starts on a freshly built program
// with an empty book at the start position. Most tests play through Drag and then compare game
// line, book entry count, unsaved changes and the shown board. The promotion test answers a modal
// dialog from a polling timer, because the release that opens the dialog does not return until it
// is closed.
class BoardViewTest : public QObject {
  Q_OBJECT

 private:
  // Rebuilt before every slot and destroyed after it, so no book entry or position carries over
  // from one test to the next.
  std::unique_ptr<Program> p;
  BoardWidget* board() { return p->main().board(); }

  // Presses on the centre of `from`, moves through the midpoint and then to the target, and
  // releases with the same button, so the widget sees pointer motion between press and release as
  // it would in a real drag.
  void Drag(int from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(board(), button, {}, board()->SquareCentre(from));
    QTest::mouseMove(board(), (board()->SquareCentre(from) + to) / 2);
    QTest::mouseMove(board(), to);
    QTest::mouseRelease(board(), button, {}, to);
  }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  // Destroying the program here keeps a later slot from seeing this slot's window or session.
  void cleanup() { p.reset(); }

  void dragPlaysStoresAndUpdatesTheWindow() {
    auto* hash = p->Child<QLineEdit>("lhash");
    const QString startHash = hash->text();
    // The start position's hash; it is the same text as kStartHashText, and the weight box stays
    // disabled because no entry is current yet.
    QCOMPARE(startHash, QStringLiteral("0x95518ECECE8E5195"));
    QVERIFY(!p->Child<QLineEdit>("eweight")->isEnabled());

    Drag(Sq("e2"), board()->SquareCentre(Sq("e4")));

    Session& s = p->session();
    QCOMPARE(s.gameLine(), std::string("e2e4"));
    // One drag both stores the move as the book's only entry and counts one unsaved change.
    QCOMPARE(s.book().entryCount(), 1);
    QCOMPARE(s.unsavedChanges(), 1);
    // Code 5 is the white pawn in the piece order KQRBNPkqrbnp that FenOf indexes.
    QCOMPARE(s.view().board.shown[Sq("e4")], PieceCode{5});
    QCOMPARE(s.view().board.shown[Sq("e2")], kEmpty);
    QVERIFY(s.view().board.lastMoveVisible);
    QVERIFY(hash->text() != startHash);
    QCOMPARE(hash->text().toStdString(), s.view().main.hashText);
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QStringLiteral("e2e4"));
    QCOMPARE(p->Child<QLabel>("lside")->text(), QStringLiteral("Side: black"));
    QCOMPARE(p->Child<QLabel>("llastmove")->text(), QStringLiteral("Last Move: e2e4"));
    // Black's twenty replies, none in the book yet.
    QListWidget* list = p->main().moveList();
    // 21 lines: the "---" separator at index 0 plus Black's 20 legal replies.
    QCOMPARE(list->count(), 21);
    QCOMPARE(list->item(0)->text(), QStringLiteral("---"));
    QVERIFY(LineOfMove(list, QStringLiteral("e7e5")) > 0);
    // The editor shows the new entry.
    auto* weight = p->Child<QLineEdit>("eweight");
    QVERIFY(weight->isEnabled());
    QCOMPARE(weight->text(), QStringLiteral("1"));
    QCOMPARE(p->Child<QLineEdit>("evalue")->text(), QString());
    QVERIFY(p->Child<QLineEdit>("lmovehash")->text().startsWith(QStringLiteral("0x")));

    // Black answers with the right button: every button plays.
    Drag(Sq("e7"), board()->SquareCentre(Sq("e5")), Qt::RightButton);
    QCOMPARE(s.gameLine(), std::string("e2e4 e7e5"));
    QCOMPARE(p->Child<QLineEdit>("tgame")->text(), QStringLiteral("e2e4 e7e5"));
  }

  void castlingByDraggingTheKeyTwoSquares() {
    Session& s = p->session();
    s.SetFenText("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
    Drag(Sq("e1"), board()->SquareCentre(Sq("g1")));
    QCOMPARE(s.gameLine(), std::string("e1g1"));
    // Code 0 is the white king and code 2 the white rook, so the king sits on g1 and the rook has
    // moved to f1.
    QCOMPARE(s.view().board.shown[Sq("g1")], PieceCode{0});
    QCOMPARE(s.view().board.shown[Sq("f1")], PieceCode{2});
  }

  void dropsThatAreNoMoveChangeNothing() {
    Session& s = p->session();
    const std::vector<std::string> lines = s.view().main.listLines;
    const std::string hash = s.view().main.hashText;
    struct Case {
      const char* what;
      int from;
      QPoint to;
    };
    // Widget pixels are the board corner plus layout units times the scale, which lets the cases
    // aim at the coordinate strips and not only at square centres.
    const QPointF corner = board()->PixelOf(0, 0);
    const double scale = board()->Scale();
    // Row 7.5 in layout units is the middle of the bottom rank, so the first strip case lands
    // beside a1; 8.1 squares down is just past the board's lower edge.
    const Case cases[] = {
        {"own square", Sq("e2"), board()->SquareCentre(Sq("e2")) + QPoint(5, -5)},
        {"no move there", Sq("e2"), board()->SquareCentre(Sq("e5"))},
        {"piece of the side not to move", Sq("e7"), board()->SquareCentre(Sq("e5"))},
        {"coordinate strip left of a1", Sq("b1"),
         (corner + QPointF(kBoardMargin / 2 * scale, 7.5 * kSquareSize * scale)).toPoint()},
        {"strip below the board", Sq("d2"),
         (corner + QPointF(4.5 * kSquareSize * scale, 8.1 * kSquareSize * scale)).toPoint()},
        {"outside the widget", Sq("g1"), QPoint(-40, board()->height() / 2)},
        {"far below the widget", Sq("g1"), QPoint(board()->width() / 2, board()->height() + 80)},
    };
    // Each case must leave the game line, book, unsaved count, board, drag state, list, hash and
    // game box as they were, and the cases share one session, so a drop that played a move would
    // also fail every case after it.
    for (const Case& c : cases) {
      const PieceCode piece = s.view().board.shown[c.from];
      Drag(c.from, c.to);
      QVERIFY2(s.gameLine().empty(), c.what);
      QVERIFY2(s.book().entryCount() == 0, c.what);
      QVERIFY2(s.unsavedChanges() == 0, c.what);
      QVERIFY2(s.view().board.shown[c.from] == piece, c.what);
      QVERIFY2(!s.view().board.movingVisible, c.what);
      QVERIFY2(s.view().board.pickedSquare == kNoSquare, c.what);
      QVERIFY2(s.view().main.listLines == lines, c.what);
      QVERIFY2(p->Child<QLineEdit>("lhash")->text().toStdString() == hash, c.what);
      QVERIFY2(p->Child<QLineEdit>("tgame")->text().isEmpty(), c.what);
    }
  }

  void theDragImageFollowsThePointer() {
    Session& s = p->session();
    const int from = Sq("g1");
    QTest::mousePress(board(), Qt::LeftButton, {}, board()->SquareCentre(from));
    QVERIFY(s.view().board.movingVisible);
    QCOMPARE(s.view().board.shown[from], kEmpty);
    // Half a square right and down of d4's centre: the image's corner is there less half a square.
    const QPoint target = board()->SquareCentre(Sq("d4"));
    QTest::mouseMove(board(), target);
    const double scale = board()->Scale();
    // The tolerance is 1.5 widget pixels expressed in layout units, which covers rounding the
    // pointer to whole pixels.
    QVERIFY(std::abs(s.view().board.movingLeft - (SquareCentreX(Sq("d4")) - kSquareSize / 2)) <= 1.5 / scale);
    QVERIFY(std::abs(s.view().board.movingTop - (SquareCentreY(Sq("d4")) - kSquareSize / 2)) <= 1.5 / scale);
    // A second button while carrying neither drops nor picks up.
    QTest::mousePress(board(), Qt::RightButton, {}, target);
    QTest::mouseRelease(board(), Qt::RightButton, {}, target);
    // The piece stays in the air after the right button's press and release; only the left
    // button's release drops it.
    QVERIFY(s.view().board.movingVisible);
    QTest::mouseMove(board(), board()->SquareCentre(Sq("f3")));
    QTest::mouseRelease(board(), Qt::LeftButton, {}, board()->SquareCentre(Sq("f3")));
    QCOMPARE(s.gameLine(), std::string("g1f3"));
    QVERIFY(!s.view().board.movingVisible);
  }

  void aPressOnAnEmptySquareDoesNothing() {
    Session& s = p->session();
    QTest::mousePress(board(), Qt::LeftButton, {}, board()->SquareCentre(Sq("e4")));
    QVERIFY(!s.view().board.movingVisible);
    QCOMPARE(s.view().board.pickedSquare, kNoSquare);
    // Moving on to a piece and letting go there picks nothing up and plays nothing.
    QTest::mouseMove(board(), board()->SquareCentre(Sq("e2")));
    QTest::mouseRelease(board(), Qt::LeftButton, {}, board()->SquareCentre(Sq("e2")));
    QVERIFY(s.gameLine().empty());
    QCOMPARE(s.view().board.shown[Sq("e2")], PieceCode{5});
  }

  void squaresAreLargeAndGrowWithTheWindow() {
    // At the start size a square is at least 48 pixels; QTRY_VERIFY polls because the board
    // rescales only once the event loop has handled the resize.
    const double square = kSquareSize * board()->Scale();
    QVERIFY2(square >= 48, qPrintable(QString::number(square)));
    p->main().resize(p->main().width() + 300, p->main().height() + 300);
    QTRY_VERIFY(kSquareSize * board()->Scale() > square + 10);
    // Playing still hits the squares at the new size.
    Drag(Sq("d2"), board()->SquareCentre(Sq("d4")));
    QCOMPARE(p->session().gameLine(), std::string("d2d4"));
  }

  void noDragWhileTheInputIsOffOrALongCommandRuns() {
    Session& s = p->session();
    s.SetEditorEnabled(false, false);
    p->main().Refresh();
    // With the editor disabled the board widget is disabled too, so it receives no pointer events.
    QVERIFY(!board()->isEnabled());
    s.SetEditorEnabled(true, false);
    p->main().Refresh();
    QVERIFY(board()->isEnabled());

    {
      ScopedBusy busy(s);
      // A drag made while the busy scope is open leaves no game line, drag image or book entry,
      // even after the scope ends.
      Drag(Sq("e2"), board()->SquareCentre(Sq("e4")));
    }
    QVERIFY(s.gameLine().empty());
    QVERIFY(!s.view().board.movingVisible);
    QCOMPARE(s.book().entryCount(), 0);
  }

  void aPawnOnItsLastRankAsksForItsPieceQueenFirst() {
    Session& s = p->session();
    const char* fen = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
    // Drags e7-e8 and answers the piece dialog with a key, or a click on the button `click`; the
    // dialog's buttons, in order.
    const auto promote = [&](Qt::Key key, const char* click = nullptr) {
      Retype(p->Child<QLineEdit>("fen"), QString::fromLatin1(fen));
      QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
      QStringList buttons;
      // Polls every 5 ms for the dialog named promotionChoice, records its button names in order,
      // stops itself, then answers with the click or the key; without the timer the drag would
      // wait for an answer that never comes.
      QTimer answerer;
      answerer.setInterval(5);
      connect(&answerer, &QTimer::timeout, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != QStringLiteral("promotionChoice")) {
          return;
        }
        answerer.stop();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->objectName();
        if (click != nullptr) {
          QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(click)), Qt::LeftButton);
        } else {
          QTest::keyClick(dialog, key);
        }
      });
      answerer.start();
      Drag(Sq("e7"), board()->SquareCentre(Sq("e8")));
      return buttons;
    };
    // Return takes the first button, so the queen is both the first button and the default.
    QCOMPARE(promote(Qt::Key_Return), (QStringList{"promoteQueen", "promoteRook", "promoteBishop", "promoteKnight"}));
    QCOMPARE(s.gameLine(), std::string("e7e8q"));
    // With a button to click, the key is never used.
    promote(Qt::Key_unknown, "promoteKnight");
    QCOMPARE(s.gameLine(), std::string("e7e8n"));
    // Code 4 is the white knight, the piece just chosen.
    QCOMPARE(s.view().board.shown[Sq("e8")], PieceCode{4});
    // Promoting to a queen and promoting to a knight are different moves, so each gets its own
    // entry.
    QCOMPARE(s.book().entryCount(), 2);

    // Escape cancels: the pawn returns to e7, nothing is played and the book still holds two
    // entries.
    promote(Qt::Key_Escape);
    QVERIFY(s.gameLine().empty());
    QCOMPARE(s.view().board.shown[Sq("e7")], PieceCode{5});
    QVERIFY(!s.view().board.movingVisible);
    QCOMPARE(s.book().entryCount(), 2);
    // The list names the promotion piece of each move as before.
    QVERIFY(LineOfMove(p->main().moveList(), QStringLiteral("e7e8n")) >= 0);
  }

  void theFlippedBoardShowsBlackBelowAndDragsStillPlayTheirMoves() {
    Session& s = p->session();
    // Centres captured before the flip, to compare with the flipped layout.
    const QPoint e2 = board()->SquareCentre(Sq("e2"));
    const QPoint d7 = board()->SquareCentre(Sq("d7"));
    p->main().menus().flipBoard->trigger();
    QVERIFY(s.view().board.flipped);
    // e2 now stands where d7 stood; the drag follows the pieces.
    QCOMPARE(board()->SquareCentre(Sq("e2")), d7);
    QVERIFY(board()->SquareCentre(Sq("e2")).y() < board()->SquareCentre(Sq("e7")).y());
    // On the flipped board the files run from h on the left to a on the right.
    QVERIFY(board()->SquareCentre(Sq("a1")).x() > board()->SquareCentre(Sq("h1")).x());
    Drag(Sq("e2"), board()->SquareCentre(Sq("e4")));
    QCOMPARE(s.gameLine(), std::string("e2e4"));
    Drag(Sq("b8"), board()->SquareCentre(Sq("c6")));
    QCOMPARE(s.gameLine(), std::string("e2e4 b8c6"));
    QCOMPARE(s.book().entryCount(), 2);
    // The last-move line joins the squares where they are shown now.
    QCOMPARE(board()->LastMoveLine().p1().toPoint(), board()->SquareCentre(Sq("b8")));
    QCOMPARE(board()->LastMoveLine().p2().toPoint(), board()->SquareCentre(Sq("c6")));
    p->main().menus().flipBoard->trigger();
    QVERIFY(!s.view().board.flipped);
    // After flipping back, the last-move line still ends on c6's centre at its unflipped place.
    QCOMPARE(board()->LastMoveLine().p2().toPoint(), board()->SquareCentre(Sq("c6")));
    QCOMPARE(board()->SquareCentre(Sq("e2")), e2);
  }
};

}  // namespace vbm::test

// Generates main, which creates the Qt application and runs every private slot of BoardViewTest.
QTEST_MAIN(vbm::test::BoardViewTest)
#include "board_view_test.moc"
