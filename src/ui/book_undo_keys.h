// The keys of Edit > Undo and Redo belong to the book wherever the focus is in the main window: a
// text box would otherwise take them for its own text (and its reverted text would be typed into
// the book as a new change).
#pragma once

#include <QObject>

class QAction;

namespace vbm {

class BookUndoKeys : public QObject {
  Q_OBJECT

 public:
  BookUndoKeys(QAction* undo, QAction* redo, QObject* parent = nullptr);

  // Takes the undo and redo keys away from `widget` (a text box).
  void Watch(QObject* widget) { widget->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsUndoOrRedoKey(QEvent* event) const;

  QAction* undo_;
  QAction* redo_;
};

}  // namespace vbm
