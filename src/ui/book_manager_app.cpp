#include "ui/book_manager_app.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include "ui/main_window.h"
#include "ui/move_list_view.h"
#include "ui/start_window.h"

namespace vbm {

BookManagerApp::BookManagerApp(std::int32_t bookCapacity)
    : frontEnd_(), session_(frontEnd_, bookCapacity), busyFilter_(session_) {
  session_.EnableUndo(true);    // Edit > Undo and Redo
  session_.SetLocksBook(true);  // one writer per book: a second program is refused or reads only
  start_ = std::make_unique<StartWindow>(session_);
  main_ = std::make_unique<MainWindow>(session_, frontEnd_, engine_);
  busyFilter_.Guard(start_.get());
  busyFilter_.Guard(main_.get());
  // During a run the user can still stop it and leave.
  busyFilter_.Allow(main_->cancelButton());
  busyFilter_.Allow(main_->menuBar());
  qApp->installEventFilter(&busyFilter_);
  frontEnd_.SetRefresh([this] { RefreshAll(); });
  frontEnd_.SetDialogParent(start_.get());
  connect(start_.get(), &StartWindow::started, this, &BookManagerApp::StartMainWindow);
  // Leaving (Close or the window closed) always tells the engine to quit.
  connect(main_.get(), &MainWindow::exitRequested, this, [this] {
    engine_.QuitEngine();
    session_.ReleaseBookLock();
    main_->Refresh();
    emit exitRequested();
  });
}

BookManagerApp::~BookManagerApp() {
  qApp->removeEventFilter(&busyFilter_);
  frontEnd_.SetRefresh({});
}

void BookManagerApp::Show() { start_->show(); }

void BookManagerApp::RefreshAll() {
  start_->Refresh();
  if (started_) main_->Refresh();
}

void BookManagerApp::StartMainWindow() {
  started_ = true;
  frontEnd_.SetDialogParent(main_.get());
  main_->Refresh();
  main_->statusBar()->clearMessage();  // the load's progress was shown in the start window
  main_->RestorePlacement();
  main_->show();
  main_->moveList()->setFocus();
}

}  // namespace vbm
