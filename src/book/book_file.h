// The book file: the book's records back to back, 12 bytes each, no header. N = length / 12;
// trailing bytes of a partial record are ignored. Files in any order are accepted and sorted.
#pragma once

#include <functional>
#include <string>

#include "book/book_store.h"

namespace vbm {

struct LoadCallbacks {
  std::function<void(const std::string&)> setCaption;  // the progress frame's caption
  std::function<void(const std::string&)> setLabel;    // the progress label
  std::function<void()> processEvents;
};

// Reads the file at `path` into `book` (reset to its full capacity first); a missing file is
// created empty. Sorts when any neighbouring pair is out of order (caption "Sorting N entries").
// On failure returns false with a message in `error` and leaves `book` empty; a file with more
// records than the capacity is refused whole. unsavedChanges is 0 afterwards.
bool LoadBookFile(const std::string& path, Book& book, const LoadCallbacks& callbacks, std::string& error);

// Writes all entries to `path` through a temporary file beside it that is renamed over the old
// file, so a failed save never leaves a half-written book. An empty book writes nothing and
// returns true without touching the file. Sets unsavedChanges to 0 on success only.
bool SaveBookFile(const std::string& path, Book& book, std::string& error);

}  // namespace vbm
