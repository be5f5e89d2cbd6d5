/*
 * Wraps the book's file lock in one call and builds the fixed texts the window shows when a book
 * is held by another writer or was opened read-only; the question and the save refusal build on
 * the same wording.
 */
#include "book/book_lock.h"

namespace vbm {

LockOutcome LockBookFile(const std::string& path, FileLock& lock) { return lock.TryLock(path); }

std::string BookInUseText(const std::string& path) {
  return path + " is in use: another program has it open for writing.";
}

std::string BookInUseQuestion(const std::string& path) {
  return BookInUseText(path) + "\r\nOpen it read-only? Choose No to open another book.";
}

std::string ReadOnlySaveText(const std::string& path) {
  return "The book " + path +
         " was opened read-only, since another program had it open for writing. It cannot be saved.";
}

}  // namespace vbm
