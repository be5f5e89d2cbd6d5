// Book > New…, Open… and Save As… in the main window: the unsaved-changes question, the file
// dialog, then the core's book switch. The title and the recent books follow the new path.
#pragma once

#include <QObject>
#include <string>

#include "core/front_end.h"

namespace vbm {

class MainWindow;
class Session;

class BookFileCommands : public QObject {
  Q_OBJECT

 public:
  BookFileCommands(MainWindow& main, Session& session);

  void NewBook();
  void OpenBook();
  void SaveBookAs();

 private:
  // The file dialog, starting in the current book's folder; empty when cancelled.
  std::string AskPath(PathPurpose purpose) const;
  // The PGN window's buffer and options belong to the book being left.
  void CloseBookWindows();

  MainWindow& main_;
  Session& session_;
};

}  // namespace vbm
