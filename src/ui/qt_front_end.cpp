/*
 * Carries out the core's front-end requests with Qt: messages become QMessageBox boxes, text and
 * path questions use input dialogs, and progress and refresh go to callbacks set from outside.
 * Every dialog is parented through DialogParent, so each centres on the chosen window or, failing
 * that, the active one. ProcessPendingEvents runs the refresh callback first and then Qt's event
 * queue, which lets a long core run repaint and take clicks between its steps.
 */
#include "ui/qt_front_end.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "ui/path_prompt.h"
#include "ui/promotion_dialog.h"

namespace vbm {
namespace {

const QString kTitle = QStringLiteral("Vodiroz Book Manager");

}  // namespace

// A hidden or unset parent gives way to the active window; that may be null, and then the dialog
// is top-level.
QWidget* QtFrontEnd::DialogParent() const {
  if (parent_ != nullptr && parent_->isVisible()) return parent_;
  return QApplication::activeWindow();
}

Answer QtFrontEnd::ShowMessage(const std::string& text, Buttons buttons) {
  // The core ends lines with CR LF; a label shows the CR as a stray mark.
  QString shown = ToQt(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(DialogParent());
  box.setWindowTitle(kTitle);
  box.setText(shown);
  box.setTextFormat(Qt::PlainText);
  // Each case fixes the default button (Enter) and, where there is a second choice, the escape
  // button; kOkCancelSafe differs from kOkCancel only in making Cancel the default, so Enter does
  // not confirm.
  switch (buttons) {
    case Buttons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case Buttons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::kRetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Retry);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::kOkCancelSafe:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::kSaveDiscardCancel:
      box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
      // Some styles call these "Close without Saving" and the like: the question names them so.
      box.button(QMessageBox::Save)->setText(QStringLiteral("Save"));
      box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
      box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
      box.setDefaultButton(QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  box.exec();
  // Cancel has no case of its own: it falls to the default branch, so kRetryCancel answered with
  // Cancel returns kCancel, while a kYesNo box closed without a button returns kNo.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::Retry: return Answer::kRetry;
    case QMessageBox::Save: return Answer::kSave;
    case QMessageBox::Discard: return Answer::kDiscard;
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default:
      // Closed without a button: as Cancel (No), or OK for a box that has nothing else.
      if (buttons == Buttons::kOk) return Answer::kOk;
      return buttons == Buttons::kYesNo ? Answer::kNo : Answer::kCancel;
  }
}

std::optional<std::string> QtFrontEnd::AskText(const std::string& prompt, const std::string& title,
                                               const std::string& defaultText) {
  bool ok = false;
  // An empty title falls back to the program's title; ok stays false when the user cancels, which
  // becomes nullopt below.
  const QString answer = QInputDialog::getText(DialogParent(), title.empty() ? kTitle : ToQt(title), ToQt(prompt),
                                               QLineEdit::Normal, ToQt(defaultText), &ok);
  if (!ok) return std::nullopt;
  return FromQt(answer);
}

std::optional<std::string> QtFrontEnd::AskPath(const std::string& prompt, const std::string& defaultText,
                                               PathPurpose purpose) {
  const std::optional<QString> answer =
      AskPathInDialog(DialogParent(), kTitle, ToQt(prompt), ToQt(defaultText), purpose);
  if (!answer) return std::nullopt;
  return FromQt(*answer);
}

void QtFrontEnd::SetClipboard(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQt(text));
}

void QtFrontEnd::ProcessPendingEvents() {
  // The refresh runs first, so the paint events processed next draw the current state.
  if (refresh_) refresh_();
  QCoreApplication::processEvents();
}

void QtFrontEnd::ShowWaiting(bool on) {
  if (on) {
    // Qt keeps override cursors on a stack, so each call with true must be matched by one with
    // false or the busy pointer stays.
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

int QtFrontEnd::ChoosePromotion(Colour sideToMove) {
  const int chosen = AskPromotionPiece(DialogParent(), sideToMove);
  // The dialog's 0 becomes the core's cancel value; codes 1 to 4 pass through unchanged.
  return chosen == 0 ? kPromotionChoiceCancelled : chosen;
}

void QtFrontEnd::Progress(const std::string& what, std::int64_t done, std::int64_t total) {
  // With no sink set, progress is dropped.
  if (progress_) progress_(ToQt(what), done, total);
}

void QtFrontEnd::ShowReadingProgress(const ReadingProgress& progress) {
  // The units here are bytes of the file being read.
  Progress("Reading " + progress.name, progress.bytesDone, progress.bytesTotal);
}

}  // namespace vbm
