/*
 * Builds the Open window around an editable combo box whose line edit is the path box, with Open
 * and New buttons and a Sorting frame hidden at first. What the user types goes straight into the
 * session's start path, and Refresh redraws every widget from the session's start view state. Open
 * and New hand the work to the Starter; on success the window emits started and closes. While the
 * session is busy the actions and closing do nothing.
 */
#include "ui/start_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/session.h"
#include "ui/file_browse.h"
#include "ui/qt_front_end.h"

namespace vbm {

StartWindow::StartWindow(Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("Starter"));
  setWindowTitle(QStringLiteral("Open"));

  auto* label = new QLabel(QStringLiteral("Choose a path:"), this);
  label->setObjectName(QStringLiteral("label1"));
  recent_ = new QComboBox(this);
  recent_->setObjectName(QStringLiteral("recentBooks"));
  recent_->setEditable(true);
  // Enter does not add the typed text to the list: the drop-down shows only the session's recent
  // paths.
  recent_->setInsertPolicy(QComboBox::NoInsert);
  recent_->setCompleter(nullptr);  // no completion may change what is typed
  recent_->setMinimumWidth(420);
  recent_->setToolTip(QStringLiteral("The book's path; the list holds the last books opened"));
  path_ = recent_->lineEdit();
  path_->setObjectName(QStringLiteral("tpath"));
  label->setBuddy(path_);
  // textEdited fires for user edits only, not for setText in Refresh, so refreshing does not write
  // the path back.
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) { session_.SetStartPath(FromQt(text)); });
  connect(path_, &QLineEdit::returnPressed, this, &StartWindow::Open);
  connect(recent_, &QComboBox::textActivated, this, &StartWindow::SetPath);
  browse_ = new QPushButton(BrowseCaption(), this);
  browse_->setObjectName(QStringLiteral("bBrowse"));
  connect(browse_, &QPushButton::clicked, this, &StartWindow::Browse);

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
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(recent_, 1);
  pathRow->addWidget(browse_);
  layout->addWidget(label);
  layout->addLayout(pathRow);
  layout->addLayout(buttons);
  layout->addWidget(frame_);
  layout->addStretch(1);

  // Refresh follows Load so the first view shows what Load left in the session.
  starter_.Load(session_);
  Refresh();
}

void StartWindow::Refresh() {
  const StartViewState& s = session_.view().start;
  {
    // Signals stay blocked while the list and text change, so these updates reach no handler; the
    // path is set after the list because clearing an editable combo also empties its text.
    const QSignalBlocker blockList(recent_);
    const QSignalBlocker block(path_);
    QStringList recent;
    for (const std::string& p : s.recentPaths) recent << ToQt(p);
    QStringList shown;
    for (int i = 0; i < recent_->count(); ++i) shown << recent_->itemText(i);
    if (shown != recent) {
      recent_->clear();
      recent_->addItems(recent);
    }
    // Setting only a changed text leaves the cursor where the user is typing.
    if (path_->text() != ToQt(s.path)) path_->setText(ToQt(s.path));
  }
  frame_->setTitle(ToQt(s.sortCaption));
  label_->setText(ToQt(s.sortLabel));
  frame_->setVisible(s.sortFrameVisible);
}

void StartWindow::SetPath(const QString& path) {
  session_.SetStartPath(FromQt(path));
  Refresh();
}

void StartWindow::Browse() {
  // A click that arrives through event processing during a load is ignored.
  if (session_.busy()) return;
  const QString chosen = BrowseForPath(this, path_->text(), PathPurpose::kOpenBook);
  if (!chosen.isEmpty()) SetPath(chosen);
}

void StartWindow::Open() {
  if (session_.busy()) return;
  Finish(starter_.Open(session_));
}

void StartWindow::New() {
  if (session_.busy()) return;
  Finish(starter_.New(session_));
}

void StartWindow::Finish(bool ok) {
  // The state is redrawn even when starting failed, so the window shows the outcome.
  Refresh();
  if (!ok) return;
  emit started();
  close();
}

void StartWindow::closeEvent(QCloseEvent* event) {
  // Not while the book loads: the load runs inside this window's button handler.
  if (session_.busy()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace vbm
