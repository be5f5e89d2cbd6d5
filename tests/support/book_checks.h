// Assertions on a whole book, shared by the robustness suites.
#pragma once

#include <gtest/gtest.h>

#include "book/book_store.h"
#include "core/session.h"

namespace vbm::test {

// Strict key order (so no key twice), within capacity, the editor's entry a real one, no batch open.
inline ::testing::AssertionResult BookIsSound(const Session& s) {
  const Book& b = s.book();
  if (b.entryCount() < 0 || b.entryCount() > b.capacity())
    return ::testing::AssertionFailure() << "count " << b.entryCount();
  for (std::int32_t i = 1; i < b.entryCount(); ++i) {
    if (KeyNumber(b[i - 1]) >= KeyNumber(b[i])) return ::testing::AssertionFailure() << "keys out of order at " << i;
  }
  if (s.currentEntry() < -1 || s.currentEntry() >= b.entryCount())
    return ::testing::AssertionFailure() << "current " << s.currentEntry();
  if (b.inBatch()) return ::testing::AssertionFailure() << "a batch is still open";
  return ::testing::AssertionSuccess();
}

}  // namespace vbm::test
