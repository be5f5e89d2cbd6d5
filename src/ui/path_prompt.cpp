/*
 * Runs a modal dialog holding the prompt, a PathEdit with the default text, and OK and Cancel, and
 * returns the box's text on OK.
 */
#include "ui/path_prompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/path_edit.h"

namespace vbm {

std::optional<QString> AskPathInDialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& defaultText, PathPurpose purpose) {
  // The dialog lives on the stack; the label, path box and buttons are its children and go with it
  // on return.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("pathPrompt"));
  dialog.setWindowTitle(title);
  auto* label = new QLabel(prompt, &dialog);
  auto* path = new PathEdit(purpose, &dialog);
  path->setObjectName(QStringLiteral("path"));
  path->setText(defaultText);
  label->setBuddy(path->lineEdit());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(path);
  layout->addWidget(buttons);
  path->lineEdit()->setFocus();
  // Any end other than OK, closing the window included, gives nullopt. On OK the text is read
  // while the dialog still exists, so an empty box gives an empty string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return path->text();
}

}  // namespace vbm
