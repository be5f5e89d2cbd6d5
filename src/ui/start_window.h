// The start window "Open": choose a book path, then Open an existing book or create a New one.
// Its "Sorting" frame shows the progress of loading the book.
#pragma once

#include <QWidget>

#include "core/startup.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vbm {

class Session;

class StartWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StartWindow(Session& session, QWidget* parent = nullptr);

  void Refresh();

  // The same as the buttons.
  void Open();
  void New();
  // The "Browse…" button: a book chosen in the file dialog goes into the path box.
  void Browse();

 signals:
  // The book is loaded: the main window takes over and this window closes.
  void started();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Finish(bool started);
  void SetPath(const QString& path);

  Session& session_;
  Starter starter_;
  QComboBox* recent_ = nullptr;  // the path box with the recent books in its drop-down
  QLineEdit* path_ = nullptr;    // tpath, the combo's text box
  QPushButton* browse_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* new_ = nullptr;
  QGroupBox* frame_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace vbm
