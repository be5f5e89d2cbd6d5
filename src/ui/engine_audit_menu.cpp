/*
 * Adds Engine Audit… to the Analysis menu and a checkable Hide currmove lines item to the Engine
 * menu, and turns a line activated in the analysis window into PlayReportedLine. The audit and the
 * line play both run through the main window's RunCommand, while the check item writes straight to
 * the session. last_ keeps the confirmed options for as long as this object lives.
 */
#include "ui/engine_audit_menu.h"

#include <QAction>
#include <QMenu>

#include "analysis/run_analysis.h"
#include "analysis/report_line.h"
#include "core/session.h"
#include "ui/analysis_window.h"
#include "ui/engine_audit_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_front_end.h"

namespace vbm {

EngineAuditMenu::EngineAuditMenu(MainWindow& main, Session& session) : QObject(&main), main_(main), session_(session) {
  // Only the engine count gets a start value here; every later audit starts from the options last
  // confirmed.
  last_.engines = DefaultEngineCount();
  const MainMenus& menus = main.menus();

  audit_ = menus.analysis->addAction(QStringLiteral("Engine Audit…"));
  audit_->setObjectName(QStringLiteral("bEngineAudit"));
  connect(audit_, &QAction::triggered, this, [this] { main_.RunCommand([this] { RunAudit(); }); });

  hideCurrmove_ = menus.engine->addAction(QStringLiteral("Hide currmove lines"));
  hideCurrmove_->setObjectName(QStringLiteral("bHideCurrmove"));
  hideCurrmove_->setCheckable(true);
  // The check state starts from the session's view, so the item matches the setting when the
  // window opens.
  hideCurrmove_->setChecked(session_.view().engine.hideCurrmoveLines);
  connect(hideCurrmove_, &QAction::toggled, this, [this](bool checked) { session_.SetHideCurrmoveLines(checked); });

  // Runs after both actions are added, so the new items get mnemonics too.
  AssignMnemonics(menus.analysis->actions());
  AssignMnemonics(menus.engine->actions());

  connect(main.analysisWindow(), &AnalysisWindow::lineActivated, this, [this](const QString& line) {
    main_.RunCommand([this, line] { PlayReportedLine(session_, FromQt(line)); });
  });
}

void EngineAuditMenu::RunAudit() {
  FrontEnd& fe = session_.frontEnd();
  // The question comes only when a game line is set; any answer but Ok ends the command.
  if (!session_.gameLine().empty() && fe.ShowMessage(kNotAtStartQuestion, Buttons::kOkCancel) != Answer::kOk) return;
  EngineAuditDialog dialog(last_, &main_);
  if (dialog.exec() != QDialog::Accepted) return;
  // Stored before the run, so a failed audit still reopens the dialog with these options.
  last_ = dialog.options();
  const AuditSummary summary = RunEngineAudit(session_, last_);
  // Every outcome except kFailed puts its summary in the status bar.
  if (summary.outcome == AuditOutcome::kFailed) return;
  session_.ShowStatusLine(AuditSummaryText(summary));
}

}  // namespace vbm
