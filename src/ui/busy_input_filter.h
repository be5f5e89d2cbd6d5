// While a long command runs and lets events through (session.busy), input to the program's own
// windows is dropped, so no second command starts inside the first. Dialogs the command itself
// opens stay usable.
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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  QSet<QWidget*> windows_;
};

}  // namespace vbm
