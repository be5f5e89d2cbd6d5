// The whole windowed program: front end, session, start window, main window and the busy guard,
// wired together. The executable and the window tests both build on it.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "book/book_store.h"
#include "core/session.h"
#include "engine/engine_link.h"
#include "ui/busy_input_filter.h"
#include "ui/qt_front_end.h"

namespace vbm {

class MainWindow;
class StartWindow;

class BookManagerApp : public QObject {
  Q_OBJECT

 public:
  explicit BookManagerApp(std::int32_t bookCapacity = Book::kDefaultCapacity);
  ~BookManagerApp() override;

  Session& session() { return session_; }
  QtFrontEnd& frontEnd() { return frontEnd_; }
  EngineLink& engine() { return engine_; }
  StartWindow& startWindow() { return *start_; }
  MainWindow& mainWindow() { return *main_; }

  // Opens the start window.
  void Show();
  void RefreshAll();
  // True once a book is loaded and the main window has taken over.
  bool started() const { return started_; }

 signals:
  void exitRequested();

 private:
  void StartMainWindow();

  QtFrontEnd frontEnd_;
  Session session_;
  EngineLink engine_{session_};  // ends the engine before the session goes
  BusyInputFilter busyFilter_;
  std::unique_ptr<StartWindow> start_;
  std::unique_ptr<MainWindow> main_;
  bool started_ = false;
};

}  // namespace vbm
