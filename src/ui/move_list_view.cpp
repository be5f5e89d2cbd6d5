#include "ui/move_list_view.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <cmath>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {

MoveListView::MoveListView(Session& session, QWidget* parent) : QListWidget(parent), session_(session) {
  setObjectName(QStringLiteral("Lto"));
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(fixed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);

  menu_ = BuildEditMoveMenu(this);
  runner_ = [](QMenu* menu, const QPoint& globalPos) { return menu->exec(globalPos); };

  menuDelay_.setSingleShot(true);
  connect(&menuDelay_, &QTimer::timeout, this, [this] { OpenMenu(pressPos_); });
  connect(this, &QListWidget::itemSelectionChanged, this, &MoveListView::SelectionToView);
}

double MoveListView::UnitsPerPixel() const { return 1440.0 / std::max(1, logicalDpiX()); }

void MoveListView::SelectionToView() {
  const QList<QListWidgetItem*> selected = selectedItems();
  session_.view.main.listSelected = selected.isEmpty() ? -1 : row(selected.first());
}

void MoveListView::Refresh() {
  const MainViewState& v = session_.view.main;
  const QSignalBlocker block(this);
  if (v.listLines != shownLines_) {
    shownLines_ = v.listLines;
    clear();
    for (const std::string& line : shownLines_) addItem(ToQt(line));
  }
  if (v.listSelected >= 0 && v.listSelected < count()) {
    setCurrentRow(v.listSelected, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(v.listSelected));
  } else {
    clearSelection();
    setCurrentItem(nullptr, QItemSelectionModel::Clear);
  }
  setEnabled(v.inputEnabled);
}

void MoveListView::mousePressEvent(QMouseEvent* event) {
  // The base selects the line under the pointer first, so the menu is for the clicked line.
  QListWidget::mousePressEvent(event);
  pressPos_ = viewport()->mapTo(this, event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    menuDelay_.start(QApplication::doubleClickInterval());
  } else {
    menuDelay_.stop();
    OpenMenu(pressPos_);
  }
}

void MoveListView::mouseDoubleClickEvent(QMouseEvent* event) {
  menuDelay_.stop();
  QListWidget::mouseDoubleClickEvent(event);
  session_.ListDoubleClicked();
  emit changed();
}

void MoveListView::OpenMenu(const QPoint& listPos) {
  if (session_.busy) return;  // a delayed press must not run inside a long command
  const double unitsPerPixel = UnitsPerPixel();
  const ListPress press = session_.ListPointerPressed(static_cast<float>(listPos.x() * unitsPerPixel),
                                                      static_cast<float>(listPos.y() * unitsPerPixel));
  emit changed();
  if (!press.openMenu) return;
  const auto& checks = session_.view.main.editMoveChecks.checked;
  for (std::size_t i = 0; i < menu_.checks.size(); ++i) menu_.checks[i]->setChecked(checks[i]);
  const QPoint at(static_cast<int>(std::lround(press.menuX / unitsPerPixel)),
                  static_cast<int>(std::lround(press.menuY / unitsPerPixel)));
  QAction* chosen = runner_(menu_.menu, mapToGlobal(at));
  if (chosen == nullptr || !chosen->data().isValid()) return;
  session_.EditMoveCommand(chosen->data().toInt());
  emit changed();
}

}  // namespace vbm
