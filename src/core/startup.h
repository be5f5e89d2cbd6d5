// The start window's logic: propose the last book, then Open an existing book or create a New
// one, remember it in the settings and run the main window's start-up on it.
#pragma once

#include <string>

namespace vbm {

class Session;

// Creates the book file with no content. O_EXCL: whatever appeared at the path since the check is
// never replaced, and a folder, a device or a dangling name is refused instead of opened. The
// proposed default's folder is made on a first run.
bool CreateEmptyBookFile(const std::string& path);

// True when `path` may be opened as a book: it exists, and a file that is not whole 12-byte
// records only when the user agrees (saving would rewrite it as a book). Says why when not.
bool MayOpenAsBook(Session& session, const std::string& path);

class Starter {
 public:
  // Puts the recent book path, or <DataFolder>/NewBook.cob on a first run, into the path box.
  void Load(Session& session);

  // Open and New act on the path box. True when the book has been loaded and the main window
  // should show; false when the start window stays (a message has been shown). A book that
  // cannot be loaded also leaves the start window up, so the user can choose another path.
  bool Open(Session& session);
  bool New(Session& session);

 private:
  bool Start(Session& session, const std::string& path);
};

}  // namespace vbm
