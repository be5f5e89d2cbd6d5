// The names of the openings, from an eco.pgn file (as pgn-extract ships it): every game of the
// file is a line from the start position with ECO, Opening and Variation tags, and names the
// position its line reaches. Positions are matched by hash, so a line reached by another move
// order is named too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chess/hash.h"
#include "chess/position.h"

namespace vbm {

class OpeningNames {
 public:
  // Reads the named lines of eco.pgn text; a line that cannot be played is left out.
  static OpeningNames Parse(std::string_view text);
  // The names of the file at `path`; nothing (no error) when there is no readable file.
  static std::shared_ptr<const OpeningNames> Read(const std::string& path);

  // "B90 Sicilian: Najdorf" for a named position, else nullptr.
  const std::string* Find(const Hash8& position) const;
  // The name of the last named position among `start` and the positions after each of `moves`.
  std::string LastNameOf(const Position& start, const std::vector<Move>& moves) const;
  std::size_t size() const { return names_.size(); }

 private:
  std::unordered_map<std::uint64_t, std::string> names_;
};

// Where Debian's pgn-extract puts its eco.pgn; VBM_ECO_PGN names another file.
std::string DefaultEcoPath();

}  // namespace vbm
