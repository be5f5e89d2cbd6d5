/*
 * Wires Book > New…, Open… and Save As… to commands that each go through the main window's
 * RunCommand. New and Open first ask MayLeaveBook, then take a path from the file dialog; an empty
 * path ends the command, and the PGN window is closed only when the core reports that the switch
 * succeeded. Save As skips the leaving question and needs only a non-empty path.
 */
#include "ui/book_file_commands.h"

#include <QAction>
#include <QFileInfo>

#include "core/book_switch.h"
#include "core/session.h"
#include "ui/file_browse.h"
#include "ui/main_window.h"
#include "ui/pgn_parser_window.h"
#include "ui/qt_front_end.h"

namespace vbm {

BookFileCommands::BookFileCommands(MainWindow& main, Session& session)
    : QObject(&main), main_(main), session_(session) {
  const MainMenus& menus = main.menus();
  connect(menus.newBook, &QAction::triggered, this, [this] { main_.RunCommand([this] { NewBook(); }); });
  connect(menus.openBook, &QAction::triggered, this, [this] { main_.RunCommand([this] { OpenBook(); }); });
  connect(menus.saveAs, &QAction::triggered, this, [this] { main_.RunCommand([this] { SaveBookAs(); }); });
}

std::string BookFileCommands::AskPath(PathPurpose purpose) const {
  // A new book is proposed beside the current one, under a name of its own.
  QString start = ToQt(session_.bookPath());
  // Example: with the book at /books/main.bin a new book starts the dialog in /books/, while Open
  // and Save As start at /books/main.bin itself.
  if (purpose == PathPurpose::kNewBook) start = QFileInfo(start).absolutePath() + QStringLiteral("/");
  return FromQt(BrowseForPath(&main_, start, purpose));
}

void BookFileCommands::CloseBookWindows() {
  if (main_.pgnWindow() != nullptr) main_.pgnWindow()->close();
}

void BookFileCommands::NewBook() {
  if (!MayLeaveBook(session_)) return;
  const std::string path = AskPath(PathPurpose::kNewBook);
  if (path.empty()) return;
  // A failed CreateNewBook leaves the PGN window open.
  if (CreateNewBook(session_, path)) CloseBookWindows();
}

void BookFileCommands::OpenBook() {
  if (!MayLeaveBook(session_)) return;
  const std::string path = AskPath(PathPurpose::kOpenBook);
  if (path.empty()) return;
  if (OpenOtherBook(session_, path)) CloseBookWindows();
}

void BookFileCommands::SaveBookAs() {
  const std::string path = AskPath(PathPurpose::kSaveBook);
  // The qualification reaches the free function; the bare name would find this member again and
  // recurse.
  if (!path.empty()) vbm::SaveBookAs(session_, path);
}

}  // namespace vbm
