// The engine audit's place in the main window: Analysis > Engine Audit… (the options dialog, then
// the run with its progress and Cancel in the status bar and its report in the analysis window),
// the Engine menu's check item "Hide currmove lines", and a double-click on a line of the analysis
// window playing that line on the board.
#pragma once

#include <QObject>

#include "audit/engine_audit.h"

class QAction;

namespace vbm {

class MainWindow;
class Session;

class EngineAuditMenu : public QObject {
  Q_OBJECT

 public:
  EngineAuditMenu(MainWindow& main, Session& session);

  QAction* auditAction() const { return audit_; }
  QAction* hideCurrmoveAction() const { return hideCurrmove_; }

 private:
  // The start-position question, the dialog, the run; the summary goes to the status bar.
  void RunAudit();

  MainWindow& main_;
  Session& session_;
  QAction* audit_ = nullptr;
  QAction* hideCurrmove_ = nullptr;
  AuditOptions last_;  // the dialog opens with the options of the last audit
};

}  // namespace vbm
