/*
 * Shows the session's analysis text in a read-only, unwrapped, fixed-pitch box. A double-click on
 * a line becomes lineActivated, and closing the window makes the session hide it. Refresh keeps
 * shownLength_ and shownTail_ in step with the box: when the stored tail still matches the text at
 * the old length, only the new part is inserted; otherwise the whole text is set again.
 */
#include "ui/analysis_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {
namespace {

constexpr std::size_t kTailCheck = 64;

// The last characters before `length`, at most 64 of them: for length 10 that is characters 0..9,
// for 100 it is 36..99.
std::string TailOf(const std::string& text, std::size_t length) {
  const std::size_t from = length > kTailCheck ? length - kTailCheck : 0;
  return text.substr(from, length - from);
}

}  // namespace

AnalysisWindow::AnalysisWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window), session_(session) {
  setObjectName(QStringLiteral("Analyse"));
  setWindowTitle(QStringLiteral("Analysis"));
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("tanalyse"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed(QStringLiteral("Courier New"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  // Falls back to the system fixed font when Courier New does not come with fixed pitch.
  if (!QFontInfo(fixed).fixedPitch()) fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  text_->setFont(fixed);
  text_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(text_);
  resize(560, 420);
}

void AnalysisWindow::Refresh() {
  const AnalysisViewState& a = session_.view().analysis;
  const std::string& text = a.text;
  const bool appended = text.size() >= shownLength_ && TailOf(text, shownLength_) == shownTail_;
  if (!appended) {
    text_->setPlainText(ToQt(text));
  } else if (text.size() > shownLength_) {
    QScrollBar* bar = text_->verticalScrollBar();
    // Checked before inserting, so the box follows new lines only when it was already scrolled to
    // the end.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToQt(text.substr(shownLength_)));
    if (atEnd) bar->setValue(bar->maximum());
  }
  if (text.size() != shownLength_ || !appended) {
    shownLength_ = text.size();
    shownTail_ = TailOf(text, shownLength_);
  }
  if (a.visible != isVisible()) setVisible(a.visible);
}

bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* click = static_cast<QMouseEvent*>(event);
    emit lineActivated(text_->cursorForPosition(click->position().toPoint()).block().text());
    // Consuming the event keeps the box from handling the double-click itself.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void AnalysisWindow::closeEvent(QCloseEvent* event) {
  session_.HideAnalysisWindow();
  event->accept();
}

}  // namespace vbm
