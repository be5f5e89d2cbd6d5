// The start window "Open": choose a book path, then Open an existing book or create a New one.
// Its "Sorting" frame shows the progress of loading the book.
#pragma once

#include <QWidget>

#include "core/startup.h"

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

 signals:
  // The book is loaded: the main window takes over and this window closes.
  void started();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Finish(bool started);

  Session& session_;
  Starter starter_;
  QLineEdit* path_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* new_ = nullptr;
  QGroupBox* frame_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace vbm
