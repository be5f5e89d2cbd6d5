// The book move list Lto: the session's list lines in a fixed-pitch font. A press opens the
// EditMove pop-up for the selected line, a double-click plays it.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/menus.h"

namespace vbm {

class Session;

class MoveListView : public QListWidget {
  Q_OBJECT

 public:
  // Shows the pop-up at a global position and returns the chosen entry (nullptr: none).
  using MenuRunner = std::function<QAction*(QMenu* menu, const QPoint& globalPos)>;

  explicit MoveListView(Session& session, QWidget* parent = nullptr);

  // Lines, selection and enabled state from the view state.
  void Refresh();

  const EditMoveMenu& editMoveMenu() const { return menu_; }
  // The line above the list that names its columns; the window places it.
  QLabel* header() const { return header_; }
  // Replaces the modal pop-up, for tests.
  void SetMenuRunner(MenuRunner runner) { runner_ = std::move(runner); }

 signals:
  void changed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Enter plays the selected line, the Menu key or Shift+F10 opens its pop-up, Backspace or Left
  // takes the last move back; Up and Down move the selection as usual.
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Wide enough for the longest line (up to a cap), so the columns are not cut while the window
  // has room: the board beside gives way first.
  QSize minimumSizeHint() const override;

 private:
  void OpenMenu(const QPoint& listPos);
  void OpenMenuFromKeyboard();
  void Play();
  void SelectionToView();
  double UnitsPerPixel() const;
  // The pixels left of a line's first character: the frame and the item's text margin.
  int TextLeft() const;

  Session& session_;
  EditMoveMenu menu_;
  MenuRunner runner_;
  std::vector<std::string> shownLines_;
  int linesWidth_ = 0;  // the pixel width of the longest shown line
  // A left press waits one double-click interval before its pop-up opens, so the first click
  // of a double-click does not put a modal menu in the way of the second.
  QTimer menuDelay_;
  QPoint pressPos_;
  QLabel* header_ = nullptr;
};

}  // namespace vbm
