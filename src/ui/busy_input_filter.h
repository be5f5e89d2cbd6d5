// While a long command runs and lets events through (session.busy), input to the program's own
// windows is dropped, so no second command starts inside the first. Dialogs the command itself
// opens stay usable, and so do the widgets allowed here (the Cancel button, the menu bar with
// Close). Escape asks a run that can be stopped to stop.
#pragma once

#include <QObject>
#include <QSet>

class QWidget;

namespace vbm {

class Session;

class BusyInputFilter : public QObject {
  Q_OBJECT

 public:
  explicit BusyInputFilter(Session& session, QObject* parent = nullptr);
  // Drops input to this window and everything in it while the session is busy.
  void Guard(QWidget* window);
  // Lets input to this widget and everything in it through, also while the session is busy.
  void Allow(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  QSet<QWidget*> windows_;
  QSet<QWidget*> allowed_;
};

}  // namespace vbm
