#include "ui/start_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/session.h"
#include "ui/qt_front_end.h"

namespace vbm {

StartWindow::StartWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("Starter"));
  setWindowTitle(QStringLiteral("Open"));

  auto* label = new QLabel(QStringLiteral("Choose a path:"), this);
  label->setObjectName(QStringLiteral("label1"));
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("tpath"));
  path_->setMinimumWidth(420);
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) { session_.view.start.path = FromQt(text); });
  connect(path_, &QLineEdit::returnPressed, this, &StartWindow::Open);

  open_ = new QPushButton(QStringLiteral("Open"), this);
  open_->setObjectName(QStringLiteral("Command1"));
  connect(open_, &QPushButton::clicked, this, &StartWindow::Open);
  new_ = new QPushButton(QStringLiteral("New"), this);
  new_->setObjectName(QStringLiteral("Command2"));
  connect(new_, &QPushButton::clicked, this, &StartWindow::New);

  frame_ = new QGroupBox(QStringLiteral("Sorting"), this);
  frame_->setObjectName(QStringLiteral("frame_sort"));
  label_ = new QLabel(frame_);
  label_->setObjectName(QStringLiteral("sorting_label"));
  auto* frameLayout = new QVBoxLayout(frame_);
  frameLayout->addWidget(label_);
  frame_->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(open_);
  buttons->addWidget(new_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(path_);
  layout->addLayout(buttons);
  layout->addWidget(frame_);
  layout->addStretch(1);

  starter_.Load(session_);
  Refresh();
}

void StartWindow::Refresh() {
  const StartViewState& s = session_.view.start;
  {
    const QSignalBlocker block(path_);
    if (path_->text() != ToQt(s.path)) path_->setText(ToQt(s.path));
  }
  frame_->setTitle(ToQt(s.sortCaption));
  label_->setText(ToQt(s.sortLabel));
  frame_->setVisible(s.sortFrameVisible);
}

void StartWindow::Open() {
  if (session_.busy) return;
  Finish(starter_.Open(session_));
}

void StartWindow::New() {
  if (session_.busy) return;
  Finish(starter_.New(session_));
}

void StartWindow::Finish(bool ok) {
  Refresh();
  if (!ok) return;
  emit started();
  close();
}

void StartWindow::closeEvent(QCloseEvent* event) {
  // Not while the book loads: the load runs inside this window's button handler.
  if (session_.busy) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace vbm
