/*
 * A line edit with a Browse button beside it. The button fills the box from a file dialog and
 * emits pathChosen; typed text stays in the box as typed.
 */
#include "ui/path_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/file_browse.h"

namespace vbm {

PathEdit::PathEdit(PathPurpose purpose, QWidget* parent) : QWidget(parent), purpose_(purpose) {
  edit_ = new QLineEdit(this);
  edit_->setMinimumWidth(360);
  browse_ = new QPushButton(BrowseCaption(), this);
  browse_->setObjectName(QStringLiteral("bBrowse"));
  // Not auto-default, so Enter in a surrounding dialog does not press Browse.
  browse_->setAutoDefault(false);
  connect(browse_, &QPushButton::clicked, this, &PathEdit::Browse);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_, 1);
  layout->addWidget(browse_);
  // Focusing this widget focuses the line edit.
  setFocusProxy(edit_);
}

QString PathEdit::text() const { return edit_->text(); }

void PathEdit::setText(const QString& text) { edit_->setText(text); }

void PathEdit::Browse() {
  const QString chosen = BrowseForPath(window(), edit_->text(), purpose_);
  // An empty result leaves the box and focus unchanged and emits nothing.
  if (chosen.isEmpty()) return;
  edit_->setText(chosen);
  edit_->setFocus();
  emit pathChosen(chosen);
}

}  // namespace vbm
