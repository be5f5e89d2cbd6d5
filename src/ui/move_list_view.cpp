#include "ui/move_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {
namespace {

// The EditMove pop-up opens this many layout units (1/1440 inch) right of the press.
constexpr double kMenuOffsetUnits = 30;

// The list is never narrower than this many characters, and its longest line widens it up to the
// cap; a longer line scrolls sideways.
constexpr int kMinimumChars = 34;
constexpr int kWidestChars = 60;

const QString kHeader = QStringLiteral("No. Move  Mark Flags F Weight Value |Normal%  Tourn.%");

const QString kListHelp = QStringLiteral(
    "<p>The book moves of the position, then <tt>---</tt>, then the moves not in the book.</p>"
    "<p>Columns, each shown only when a move of the list needs it: move number and move, the "
    "annotation mark (! !! ? ?? !? ?! *), the flags, the Flag mark F, the weight, the value, and "
    "after <tt>|</tt> the share of play: normal games, then tournament games when they differ.</p>"
    "<p>With View &gt; Statistics, after a second <tt>|</tt>: the games of the position the move "
    "leads to (from PGN imports), the score of the side that moved and the draws in %, the average "
    "Elo of the players who made the move, the latest year and the engine audit's score.</p>"
    "<p>Flags: <b>P</b> Priority, <b>TP</b> Tournament Priority, <b>N</b> Never, <b>TN</b> Tournament "
    "Never, <b>F</b> Flag.</p>"
    "<p>Double-click or Enter plays a line; a click, the Menu key or Shift+F10 opens EditMove.</p>");

}  // namespace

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
  // A line too long for the list scrolls sideways instead of losing its last columns.
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  setToolTip(kListHelp);
  header_ = new QLabel(kHeader, parent);
  header_->setObjectName(QStringLiteral("LtoHeader"));
  header_->setFont(fixed);
  header_->setToolTip(kListHelp);
  header_->setTextFormat(Qt::PlainText);
  // The column names stand over their columns, also while the list is scrolled sideways.
  header_->setIndent(TextLeft());
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_,
          [this](int scrolled) { header_->setIndent(std::max(0, TextLeft() - scrolled)); });

  menu_ = BuildEditMoveMenu(this);
  AssignMnemonics(menu_.menu->actions());
  runner_ = [](QMenu* menu, const QPoint& globalPos) { return menu->exec(globalPos); };

  menuDelay_.setSingleShot(true);
  connect(&menuDelay_, &QTimer::timeout, this, [this] { OpenMenu(pressPos_); });
  connect(this, &QListWidget::itemSelectionChanged, this, &MoveListView::SelectionToView);
}

double MoveListView::UnitsPerPixel() const { return 1440.0 / std::max(1, logicalDpiX()); }

int MoveListView::TextLeft() const {
  return frameWidth() + style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

QSize MoveListView::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  const int chrome = 2 * TextLeft() + verticalScrollBar()->sizeHint().width();
  const int wanted = std::clamp(linesWidth_ + chrome, kMinimumChars * charWidth, kWidestChars * charWidth + chrome);
  return {wanted, QListWidget::minimumSizeHint().height()};
}

void MoveListView::SelectionToView() {
  const QList<QListWidgetItem*> selected = selectedItems();
  session_.SelectListLine(selected.isEmpty() ? -1 : row(selected.first()));
}

void MoveListView::Refresh() {
  const MainViewState& v = session_.view().main;
  const QSignalBlocker block(this);
  if (v.listLines != shownLines_) {
    shownLines_ = v.listLines;
    clear();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const std::string& line : shownLines_) {
      const QString text = ToQt(line);
      addItem(text);
      widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    if (widest != linesWidth_) {
      linesWidth_ = widest;
      updateGeometry();
    }
  }
  if (v.listSelected >= 0 && v.listSelected < count()) {
    setCurrentRow(v.listSelected, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(v.listSelected));
  } else {
    clearSelection();
    setCurrentItem(nullptr, QItemSelectionModel::Clear);
  }
  setEnabled(v.inputEnabled);
  // View > Statistics: the names of the statistics columns on a second header line.
  const QString header = v.statisticsHeader.empty() ? kHeader : kHeader + QLatin1Char('\n') + ToQt(v.statisticsHeader);
  if (header_->text() != header) header_->setText(header);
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
  Play();
}

void MoveListView::Play() {
  session_.ListDoubleClicked();
  emit changed();
}

void MoveListView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    Play();
  } else if ((plain && key == Qt::Key_Menu) || (event->modifiers() == Qt::ShiftModifier && key == Qt::Key_F10)) {
    OpenMenuFromKeyboard();
  } else if (plain && (key == Qt::Key_Backspace || key == Qt::Key_Left)) {
    session_.TakeBackMove();
    emit changed();
  } else {
    QListWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void MoveListView::contextMenuEvent(QContextMenuEvent* event) {
  // Mouse presses open the pop-up themselves; a platform may report the Menu key this way.
  if (event->reason() == QContextMenuEvent::Keyboard) OpenMenuFromKeyboard();
  event->accept();
}

void MoveListView::OpenMenuFromKeyboard() {
  const int row = session_.view().main.listSelected;
  if (row < 0 || row >= count()) return;
  // At the selected line, as if it had been pressed at its left end.
  const QRect line = visualItemRect(item(row));
  OpenMenu(viewport()->mapTo(this, line.center() - QPoint(line.width() / 2 - 4, 0)));
}

void MoveListView::OpenMenu(const QPoint& listPos) {
  if (session_.busy()) return;  // a delayed press must not run inside a long command
  const bool openMenu = session_.ListPointerPressed();
  emit changed();
  if (!openMenu) return;
  const auto& checks = session_.view().main.editMoveChecks.checked;
  for (std::size_t i = 0; i < menu_.checks.size(); ++i) menu_.checks[i]->setChecked(checks[i]);
  // A little right of the press, so that the pointer is not on the menu's first command.
  const QPoint at(listPos.x() + static_cast<int>(std::lround(kMenuOffsetUnits / UnitsPerPixel())), listPos.y());
  QAction* chosen = runner_(menu_.menu, mapToGlobal(at));
  if (chosen == nullptr || !chosen->data().isValid()) return;
  session_.EditMoveCommand(static_cast<EditMoveAction>(chosen->data().toInt()));
  emit changed();
}

}  // namespace vbm
