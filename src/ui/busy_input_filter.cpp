/*
 * A filter installed on the whole application that, while the session is busy, swallows input
 * aimed at widgets inside guarded windows unless an allowed widget lies on the widget's parent
 * chain. Escape is turned into a cancel request when the run can be stopped and no modal dialog is
 * up. Guard and Allow fill two sets, and each entry is removed when its widget is destroyed, so a
 * freed pointer is never looked up.
 */
#include "ui/busy_input_filter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "core/session.h"

namespace vbm {
namespace {

// Only these types count as input; paint, resize, timer and all other events pass even while busy,
// so the windows keep redrawing.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
  }
}

}  // namespace

BusyInputFilter::BusyInputFilter(Session& session, QObject* parent) : QObject(parent), session_(session) {}

void BusyInputFilter::Guard(QWidget* window) {
  windows_.insert(window);
  connect(window, &QObject::destroyed, this, [this, window] { windows_.remove(window); });
}

void BusyInputFilter::Allow(QWidget* widget) {
  allowed_.insert(widget);
  connect(widget, &QObject::destroyed, this, [this, widget] { allowed_.remove(widget); });
}

bool BusyInputFilter::eventFilter(QObject* watched, QEvent* event) {
  // Returning false passes the event on; receivers that are not widgets are never blocked.
  if (!session_.busy() || !IsInput(event->type()) || !watched->isWidgetType()) return false;
  // Escape in any of the program's windows stops the run; in a dialog of the run it is the
  // dialog's own Escape.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      session_.cancellable() && QApplication::activeModalWidget() == nullptr) {
    session_.RequestCancel();
    return true;
  }
  auto* widget = static_cast<QWidget*>(watched);
  // Walking up the parents lets a child of an allowed widget through, and the allowed check comes
  // first, so it wins over a guarded window.
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (allowed_.contains(w)) return false;
  }
  // A widget whose top-level window was never guarded, such as a dialog in its own window, is not
  // blocked.
  return windows_.contains(widget->window());
}

}  // namespace vbm
