// The engine audit in the window: the dialog and its options, the run with its report in the
// analysis window and a reported line played by a double-click, Cancel in the status bar, and the
// Engine menu's "Hide currmove lines" with the summary line above the output.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "support/fake_engine.h"
#include "ui/analysis_window.h"
#include "ui/engine_audit_dialog.h"
#include "ui/engine_audit_menu.h"
#include "ui_test_support.h"

namespace vbm::test {

class EngineAuditWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Program> p;
  FakeEngines engines;
  Session& s() { return p->session(); }

  // Plays the line on the board and goes back to the start position.
  void AddLine(const char* line) {
    s().SetGameText(line);
    p->main().RunCommand([this] { s().ApplyGameLine(); });
    QTest::mouseClick(p->Child<QPushButton>("bReadFen"), Qt::LeftButton);
  }

  // Fills the dialog that opens next with the engine and the depth, then presses OK (or Cancel).
  void AnswerDialog(const QString& engine, int depth, bool accept = true) {
    QTimer::singleShot(20, this, [=] {
      auto* dialog = qobject_cast<EngineAuditDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog->findChild<PathEdit*>("auditEngine")->setText(engine);
      dialog->findChild<QSpinBox*>("auditEngines")->setValue(1);
      dialog->findChild<QComboBox*>("auditLimitKind")->setCurrentIndex(0);
      dialog->findChild<QSpinBox*>("auditLimit")->setValue(depth);
      dialog->findChild<QSpinBox*>("auditDrop")->setValue(10);
      if (accept) {
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
  }

  QString AnalysisText() { return p->main().analysisWindow()->textBox()->toPlainText(); }

 private slots:
  void init() { VBM_START_ON_NEW_BOOK(p); }
  void cleanup() { p.reset(); }

  void theDialogRunsTheAuditAndAReportedLineIsPlayedByADoubleClick() {
    AddLine("e2e4 e7e5");
    AddLine("d2d4 d7d5");
    // 1...e5 leaves White 0.40 better, 1...d5 only 0.10: 1.d4 drops 30 against 1.e4.
    const std::string engine =
        engines.Uci("scores",
                    "      case \"$fen\" in *' w '*) case \"$fen\" in *4p3/4P3*) s=40 ;; *) s=10 ;; esac ;; esac\n"
                    "      echo \"info depth 3 score cp $s\"; echo 'bestmove a2a3'");
    AnswerDialog(QString::fromStdString(engine), 3);
    QAction* audit = p->main().auditMenu()->auditAction();
    QVERIFY(audit->text().contains(QStringLiteral("Engine Audit")));
    audit->trigger();

    QVERIFY(p->main().analysisWindow()->isVisible());
    const QString text = AnalysisText();
    QVERIFY2(text.contains(QStringLiteral("Engine Audit, depth 3, 1 engine\nDrops of more than 10 centipawns")),
             qPrintable(text));
    const QString drop = QStringLiteral("d2d4 | 1.d4 | value 10 | best 1.e4 40 | drop 30");
    QVERIFY2(text.contains(drop), qPrintable(text));
    QVERIFY(p->main().statusBar()->currentMessage().startsWith(QStringLiteral("Leaves: 2, evaluated: 2,")));
    QVERIFY(p->main().isWindowModified());

    // A double-click on the reported line sets it up on the board.
    QPlainTextEdit* box = p->main().analysisWindow()->textBox();
    const QTextBlock block = box->document()->find(drop).block();
    QVERIFY(block.isValid());
    QTextCursor cursor(block);
    box->setTextCursor(cursor);
    box->ensureCursorVisible();
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(cursor).center());
    QCOMPARE(s().gameLine(), std::string("d2d4"));
  }

  void cancelInTheStatusBarStopsTheEngines() {
    AddLine("e2e4 e7e5");
    AddLine("d2d4 d7d5");
    const std::string thinking = engines.File("thinking");
    AnswerDialog(QString::fromStdString(engines.Uci("mute", "      touch '" + thinking + "'; exec sleep 60")), 5);
    QTimer* clicker = new QTimer(this);
    clicker->setInterval(20);
    connect(clicker, &QTimer::timeout, this, [this, clicker, thinking] {
      QPushButton* cancel = p->main().cancelButton();
      if (!cancel->isVisible() || !s().cancellable() || !std::filesystem::exists(thinking)) return;
      QTest::mouseClick(cancel, Qt::LeftButton);
      clicker->stop();
    });
    clicker->start();
    p->main().auditMenu()->auditAction()->trigger();
    QVERIFY2(AnalysisText().contains(QStringLiteral("Audit cancelled!\nLeaves: 2, evaluated: 0,")),
             qPrintable(AnalysisText()));
    QVERIFY(!s().busy());
    QVERIFY(!p->main().cancelButton()->isVisible());
  }

  void aCancelledDialogRunsNothing() {
    AddLine("e2e4");
    AnswerDialog(QStringLiteral("/nowhere"), 3, false);
    p->main().auditMenu()->auditAction()->trigger();
    QCOMPARE(AnalysisText(), QString());
  }

  void hideCurrmoveLinesIsCheckedAtFirstAndTheSummaryLineIsShown() {
    QAction* hide = p->main().auditMenu()->hideCurrmoveAction();
    QVERIFY(hide->isCheckable());
    QVERIFY(hide->isChecked());
    QVERIFY(s().view().engine.hideCurrmoveLines);
    hide->trigger();
    QVERIFY(!s().view().engine.hideCurrmoveLines);
    QVERIFY(p->main().menus().engine->actions().contains(hide));

    s().SetEngineSummary("depth 5  +0.20  50 kN/s  1.e4 e5");
    p->main().Refresh();
    QCOMPARE(p->Child<QLabel>("lengineSummary")->text(), QStringLiteral("depth 5  +0.20  50 kN/s  1.e4 e5"));
  }
};

}  // namespace vbm::test

QTEST_MAIN(vbm::test::EngineAuditWindowTest)
#include "engine_audit_window_test.moc"
