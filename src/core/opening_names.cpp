/*
 * Builds a map from position hash to opening name out of eco.pgn text, read line by line. Tag
 * lines collect the ECO, Opening and Variation values, and movetext lines pile up until a result
 * ends the game. The finish step then plays those moves from the start position and files the name
 * under the key of the position reached. Read loads a whole file into Parse, while Find and
 * LastNameOf look positions up by the same key.
 */
#include "core/opening_names.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "book/book_entry.h"
#include "chess/line_notation.h"
#include "chess/moves.h"

namespace vbm {

namespace {

// The value of a tag line `[Name "value"]`, when it is one of `name`.
std::optional<std::string> TagValue(std::string_view line, std::string_view name) {
  // The tag name must follow the bracket exactly and be followed by a space, so `[ECO "B90"]`
  // matches "ECO" but `[ECOX "B90"]` does not.
  if (line.size() < name.size() + 2 || line[0] != '[' || line.substr(1, name.size()) != name ||
      line[1 + name.size()] != ' ') {
    return std::nullopt;
  }
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  // The value lies between the first and the last quote; a line with a single quote gives nothing.
  if (open == std::string_view::npos || close <= open) return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

// Dropping a trailing '\r' lets files with CRLF line endings parse like LF ones.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

OpeningNames OpeningNames::Parse(std::string_view text) {
  OpeningNames names;
  std::string eco, opening, variation, movetext;
  // The depth is kept across lines, so a brace comment opened on one line hides every line up to
  // its closing brace.
  int commentDepth = 0;
  const auto finish = [&] {
    // A game without an ECO tag, or one whose moves cannot be played, stores nothing, but its
    // fields are still cleared for the next game.
    if (!eco.empty() && !movetext.empty()) {
      Position start;
      start.SetStartPosition();
      if (const std::optional<std::vector<Move>> moves = ReadTypedLine(start, movetext)) {
        Position p = start;
        for (const Move& m : *moves) ApplyMove(p, m);
        std::string name = eco + " " + opening;
        if (!variation.empty()) name += ": " + variation;
        // The first line naming a position keeps it.
        names.names_.emplace(KeyNumber(ComputePositionHash(p).data()), std::move(name));
      }
    }
    eco.clear();
    opening.clear();
    variation.clear();
    movetext.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    // Comments in braces (the file's opening note spans lines) are skipped whole.
    std::string kept;
    // Both braces are left out of `kept`: '{' raises the depth before the test, and '}' lowers it
    // only after. For example, "1. e4 {best} e5" keeps "1. e4  e5".
    for (const char c : line) {
      if (c == '{') ++commentDepth;
      if (commentDepth == 0) kept += c;
      if (c == '}' && commentDepth > 0) --commentDepth;
    }
    line = Trimmed(kept);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // A tag line arriving after movetext closes the earlier game, even when that game had no
      // result.
      if (!movetext.empty()) finish();
      if (auto v = TagValue(line, "ECO")) eco = *v;
      if (auto v = TagValue(line, "Opening")) opening = *v;
      if (auto v = TagValue(line, "Variation")) variation = *v;
      continue;
    }
    // Movetext up to the result.
    std::string_view moves = line;
    bool ended = false;
    // The result counts only at the end of a line. "1. e4 c5 2. Nf3 d6 *" leaves "1. e4 c5 2. Nf3
    // d6" and ends the game.
    for (const std::string_view result : {"*", "1-0", "0-1", "1/2-1/2"}) {
      if (moves.size() >= result.size() && moves.substr(moves.size() - result.size()) == result) {
        moves = Trimmed(moves.substr(0, moves.size() - result.size()));
        ended = true;
        break;
      }
    }
    // The lines of one game are joined with single spaces.
    if (!movetext.empty()) movetext += ' ';
    movetext += moves;
    if (ended) finish();
  }
  // This stores a last game that ended without a result.
  finish();
  return names;
}

std::shared_ptr<const OpeningNames> OpeningNames::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failure to open the file or to read it gives nullptr.
  if (in.bad()) return nullptr;
  return std::make_shared<const OpeningNames>(Parse(text));
}

const std::string* OpeningNames::Find(const Hash8& position) const {
  // The key must be made the same way as in Parse, through KeyNumber of the hash bytes, or no name
  // is found.
  const auto it = names_.find(KeyNumber(position.data()));
  return it == names_.end() ? nullptr : &it->second;
}

std::string OpeningNames::LastNameOf(const Position& start, const std::vector<Move>& moves) const {
  Position p = start;
  // The start position itself may be named. A named position later in the line replaces an earlier
  // match, and no match at all gives an empty string.
  const std::string* last = Find(ComputePositionHash(p));
  for (const Move& m : moves) {
    ApplyMove(p, m);
    if (const std::string* name = Find(ComputePositionHash(p))) last = name;
  }
  return last != nullptr ? *last : std::string();
}

std::string DefaultEcoPath() {
  // When VBM_ECO_PGN is set, its value is returned as it stands.
  if (const char* path = std::getenv("VBM_ECO_PGN")) return path;
  return "/usr/share/pgn-extract/eco.pgn";
}

}  // namespace vbm
