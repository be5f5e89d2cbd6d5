// The book file: the book's records back to back, 12 bytes each, no header. N = length / 12;
// trailing bytes of a partial record are ignored. Files in any order are accepted and sorted.
#pragma once

#include <functional>
#include <string>

#include "book/book_store.h"
#include "platform/file_lock.h"

namespace vbm {

// What a load found worth telling: records whose key was already in the file are dropped (the
// first record of each key in file order is kept) and the book counts as changed, so that the
// next save writes it clean.
struct LoadReport {
  std::int32_t duplicatesDropped = 0;
};

struct LoadCallbacks {
  std::function<void(const std::string&)> setCaption;  // the progress frame's caption
  std::function<void(const std::string&)> setLabel;    // the progress label
  std::function<void()> processEvents;
};

// Reads the file at `path` into `book` (reset to its full capacity first); a missing file is
// created empty. Sorts when any neighbouring pair is out of order (caption "Sorting N entries"),
// keeping records of equal keys in file order, and then drops all but the first of each key.
// On failure returns false with a message in `error` (the reason on its second line) and leaves
// `book` empty; a file with more records than the capacity is refused whole. The report counts
// the records dropped (0 for a clean file); the book's followed index is -1 afterwards. Leftovers
// of interrupted saves of this book are removed first.
bool LoadBookFile(const std::string& path, Book& book, const LoadCallbacks& callbacks, std::string& error,
                  LoadReport& report);
bool LoadBookFile(const std::string& path, Book& book, const LoadCallbacks& callbacks, std::string& error);

// The message for duplicates dropped by a load.
std::string DuplicatesDroppedText(std::int32_t count);

// Writes all entries to `path` through a temporary file beside it that is renamed over the old
// file, so a failed save never leaves a half-written book; an empty book gives an empty file.
// The file keeps its permission bits and, where the saver may set them, its owner and group.
// Leftovers of earlier interrupted saves (whose lock is free) are removed first. With `lock`, the
// lock of the new file goes there on success (the book's lock, book_lock.h, passes to the file
// that replaced the old one).
bool SaveBookFile(const std::string& path, Book& book, std::string& error, FileLock* lock = nullptr);

// The temporary files of a save of `path` are named <book file name><kSaveTempInfix><pid>-<n>.tmp
// in the book's folder, so a leftover can be told apart; a save holds its file's lock.
inline constexpr const char* kSaveTempInfix = ".save-";

// Removes the leftovers of interrupted saves of the book at `path`: those whose lock is free
// (a save under way holds it). Other files are never touched; failures are ignored.
void RemoveStaleSaveFiles(const std::string& path);

// False when the file at `path` exists and its size is not a whole number of 12-byte records:
// then it is most likely not a book, and saving would replace it with one.
bool HasWholeRecords(const std::string& path);

// The question asked before opening such a file.
std::string NotABookQuestion(const std::string& path);

}  // namespace vbm
