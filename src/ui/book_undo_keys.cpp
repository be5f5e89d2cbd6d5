#include "ui/book_undo_keys.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>

namespace vbm {

BookUndoKeys::BookUndoKeys(QAction* undo, QAction* redo, QObject* parent) : QObject(parent), undo_(undo), redo_(redo) {}

bool BookUndoKeys::IsUndoOrRedoKey(QEvent* event) const {
  const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
  for (const QAction* action : {undo_, redo_}) {
    for (const QKeySequence& key : action->shortcuts()) {
      if (key == pressed) return true;
    }
  }
  return false;
}

bool BookUndoKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !IsUndoOrRedoKey(event)) {
    return QObject::eventFilter(watched, event);
  }
  if (type == QEvent::ShortcutOverride) {
    // Not claimed by the box: the menu's shortcut takes the key.
    event->ignore();
    return true;
  }
  // The key press comes only when the command is greyed out; the box does not undo its text.
  event->accept();
  return true;
}

}  // namespace vbm
