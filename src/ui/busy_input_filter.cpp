#include "ui/busy_input_filter.h"

#include <QEvent>
#include <QWidget>

#include "core/session.h"

namespace vbm {
namespace {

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
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

BusyInputFilter::BusyInputFilter(Session& session, QObject* parent) : QObject(parent), session_(session) {}

void BusyInputFilter::Guard(QWidget* window) {
  windows_.insert(window);
  connect(window, &QObject::destroyed, this, [this, window] { windows_.remove(window); });
}

bool BusyInputFilter::eventFilter(QObject* watched, QEvent* event) {
  if (!session_.busy || !IsInput(event->type()) || !watched->isWidgetType()) return false;
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  return windows_.contains(const_cast<QWidget*>(window));
}

}  // namespace vbm
