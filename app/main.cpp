// bookmanager: the windowed book manager.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "platform/paths.h"
#include "ui/book_manager_app.h"
#include "ui/main_window.h"
#include "ui/start_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vodiroz Book Manager"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Builds and curates chess opening books."));
  parser.addHelpOption();
  const QCommandLineOption home(
      QStringLiteral("home"), QStringLiteral("Keep settings.ini and the proposed new book in <dir> (also: VBM_HOME)."),
      QStringLiteral("dir"));
  const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Open the book <file> without asking."),
                                QStringLiteral("file"));
  const QCommandLineOption moves(QStringLiteral("moves"),
                                 QStringLiteral("Then play the game line <moves>, for example \"e2e4 e7e5\"."),
                                 QStringLiteral("moves"));
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Save a picture of the main window to <png> and quit without saving."), QStringLiteral("png"));
  const QCommandLineOption flip(QStringLiteral("flip"), QStringLiteral("Show the board with black at the bottom."));
  parser.addOptions({home, open, moves, screenshot, flip});
  parser.process(app);
  if (parser.isSet(home)) vbm::SetHomeFolderOverride(parser.value(home).toStdString());

  vbm::BookManagerApp manager;
  QObject::connect(&manager, &vbm::BookManagerApp::exitRequested, &app, &QCoreApplication::quit);

  // With --open, the start path is set first and the start window's Open is called directly, so
  // the book is opened without asking.
  if (parser.isSet(open)) {
    manager.session().SetStartPath(parser.value(open).toStdString());
    manager.startWindow().Open();
  }
  // If no book was started, the manager is shown; --moves is then ignored, as it only applies once
  // a book is open.
  if (!manager.started()) {
    manager.Show();
  } else if (parser.isSet(moves)) {
    manager.session().SetGameText(parser.value(moves).toStdString());
    manager.session().ApplyGameLine();
    manager.RefreshAll();
  }
  // Flipping comes after any moves are applied, and RefreshAll redraws the view again.
  if (parser.isSet(flip)) {
    manager.session().SetBoardFlipped(true);
    manager.RefreshAll();
  }

  if (parser.isSet(screenshot)) {
    const QString file = parser.value(screenshot);
    // The capture by reference is sound because main's locals outlive app.exec(). The 200 ms delay
    // lets the event loop run before the window is grabbed.
    QTimer::singleShot(200, &app, [&] {
      // The main window is grabbed once a book is started; otherwise the start window is.
      QWidget& window = manager.started() ? static_cast<QWidget&>(manager.mainWindow()) : manager.startWindow();
      const bool saved = window.grab().save(file, "PNG");
      // The exit code is 0 when the PNG was saved and 1 otherwise, and the program quits without
      // saving the book.
      QCoreApplication::exit(saved ? 0 : 1);
    });
  }
  return app.exec();
}
