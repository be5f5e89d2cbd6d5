// A path box with its "Browse…" button: the typed path stays the path; the button opens the file
// dialog (see file_browse.h) and puts the chosen file into the box. Used by every path prompt.
#pragma once

#include <QWidget>

#include "core/front_end.h"

class QLineEdit;
class QPushButton;

namespace vbm {

class PathEdit : public QWidget {
  Q_OBJECT

 public:
  explicit PathEdit(PathPurpose purpose, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QPushButton* browseButton() const { return browse_; }
  QString text() const;
  void setText(const QString& text);

  // What the Browse button does: the file dialog, then the chosen file into the box.
  void Browse();

 signals:
  // The dialog put a file into the box (typing is reported by the line edit's own signals).
  void pathChosen(const QString& path);

 private:
  PathPurpose purpose_;
  QLineEdit* edit_ = nullptr;
  QPushButton* browse_ = nullptr;
};

}  // namespace vbm
