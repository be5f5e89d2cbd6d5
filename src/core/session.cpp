#include "core/session.h"

#include "book/book_file.h"

namespace vbm {

Session::Session(FrontEnd& frontEnd, std::int32_t bookCapacity) : book(bookCapacity), frontEnd_(frontEnd) {
  position.SetStartPosition();
  currentHash = vbm::ComputePositionHash(position);
  previousHash = currentHash;
}

bool Session::StartUp(const std::string& path) {
  bookPath = path;
  LayOutBoard();
  suppressEditorEvents = false;
  if (!LoadBook()) return false;
  displayUpdatesOn = true;
  ReadFen();
  view.board.pickedSquare = kNoSquare;
  return true;
}

bool Session::LoadBook() {
  LoadCallbacks callbacks;
  callbacks.setCaption = [this](const std::string& caption) {
    view.start.sortCaption = caption;
    // Open shows the frame from the start; a sort shows it in any case (also after New).
    if (caption.rfind("Sorting", 0) == 0) view.start.sortFrameVisible = true;
    frontEnd_.Progress(caption, 0, 0);
  };
  callbacks.setLabel = [this](const std::string& label) { view.start.sortLabel = label; };
  callbacks.processEvents = [this] { frontEnd_.ProcessPendingEvents(); };
  std::string error;
  if (!LoadBookFile(bookPath, book, callbacks, error)) {
    ShowMessage(error);
    return false;
  }
  return true;
}

bool Session::SaveBook() {
  std::string error;
  if (!SaveBookFile(bookPath, book, error)) {
    ShowMessage(error);
    return false;
  }
  return true;
}

std::string Session::StatsText() const {
  return "Entries: " + std::to_string(book.entryCount()) + "\r\nUnsaved: " + (book.unsavedChanges >= 1 ? "true" : "false");
}

void Session::SendPosition() {
  view.main.engineOutput.clear();
  if (!engineInput) return;
  engineInput("stop");
  engineInput(PositionCommand());
  engineInput("go infinite");
}

std::string Session::PositionCommand() const {
  if (setUpFen.empty()) return "position startpos moves " + gameLine;
  return "position fen " + setUpFen + (gameLine.empty() ? "" : " moves " + gameLine);
}

}  // namespace vbm
