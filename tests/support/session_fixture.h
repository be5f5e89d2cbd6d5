// A session as the main window has it after start-up, but without a book file: display updates
// on and the start position read from the FEN box. Plus small helpers to find list lines and
// book entries and to drag pieces; positions and raw records come from the shared helpers.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "chess/hash.h"
#include "core/board_geometry.h"
#include "chess/moves.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "support/book_builders.h"
#include "support/position_helpers.h"

namespace vbm::test {

inline int Sq(std::string_view text) { return SquareFromText(text); }

// Word 1 of a list line (the move text, possibly with an annotation mark attached).
inline std::string MoveWordOf(const std::string& line) {
  const std::size_t first = line.find(' ');
  if (first == std::string::npos) return {};
  const std::size_t second = line.find(' ', first + 1);
  return line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Index of the list line whose move is `move` (an annotation mark may follow it), or -1.
inline int LineOfMove(const Session& s, std::string_view move) {
  const auto& lines = s.view().main.listLines;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string word = MoveWordOf(lines[i]);
    if (word.compare(0, move.size(), move) != 0) continue;
    if (word.size() == move.size() || !std::isalnum(static_cast<unsigned char>(word[move.size()]))) return i;
  }
  return -1;
}

inline int SeparatorLine(const Session& s) {
  const auto& lines = s.view().main.listLines;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i] == "---") return i;
  }
  return -1;
}

// The book key of a move of `pos`.
inline EntryKey KeyOf(const Position& pos, int from, int to, int promotion = 0) {
  return MakeEntryKey(vbm::ComputePositionHash(pos), vbm::ComputeMoveHash(pos, MoveWord(from, to, promotion)));
}

// The book index of a move of the session's current position, or -1.
inline std::int32_t EntryOfMove(const Session& s, int from, int to, int promotion = 0) {
  return s.book().FindEntry(KeyOf(s.position(), from, to, promotion));
}

inline std::string KeyText(const EntryKey& key) {
  Hash8 h;
  std::memcpy(h.data(), key.data(), 8);
  return HashToText(h);
}

class SessionFixture : public ::testing::Test {
 protected:
  explicit SessionFixture(std::int32_t capacity = 1000) : s(fe, capacity) { s.ReadFen(); }

  void SetUpFen(std::string_view fen) {
    s.SetFenText(std::string(fen));
    s.ReadFenClicked();
  }
  void Apply(std::string_view line) {
    s.SetGameText(std::string(line));
    s.ApplyGameLine();
  }
  void Back(std::string_view line) {
    s.SetGameText(std::string(line));
    s.TakeBackMove();
  }
  // Selects the list line of `move`; fails the test when there is none.
  bool Select(std::string_view move) {
    const int line = LineOfMove(s, move);
    EXPECT_GE(line, 0) << "no list line for " << move;
    s.SelectListLine(line);
    return line >= 0;
  }
  // Stores a move of the current position in the book and sets the position up again, so the
  // entry is in the book without being current.
  std::int32_t AddBookMove(int from, int to, int promotion = 0) {
    const std::string fen = s.view().main.fenText;
    s.MakeMove(Move(from, to, promotion), true);
    s.SetFenText(fen);
    s.ReadFenClicked();
    return EntryOfMove(s, from, to, promotion);
  }
  // A drag from the centre of `from` to the absolute layout point (x, y).
  void DragTo(int from, float x, float y) {
    s.PointerPressed(from, kSquareSize / 2, kSquareSize / 2);
    s.PointerReleased(from, x - SquareLeft(from), y - SquareTop(from));
  }
  void Drag(int from, int to) { DragTo(from, SquareCentreX(to), SquareCentreY(to)); }

  ScriptedFrontEnd fe;
  Session s;
};

// The same with a book of three entries, to reach the full book.
class SmallBookFixture : public SessionFixture {
 protected:
  SmallBookFixture() : SessionFixture(3) {}
};

inline constexpr const char* kStartHashText = "0x95518ECECE8E5195";

}  // namespace vbm::test
