// How far an engine searches each position: a depth, a node count or a time.
#pragma once

#include <cstdint>
#include <string>

namespace vbm {

struct SearchLimit {
  // The numbers are part of the evaluation cache's records: never renumber them.
  enum class Kind : std::uint8_t { kDepth = 1, kNodes = 2, kMovetime = 3 };
  Kind kind = Kind::kDepth;
  std::uint64_t amount = 18;

  // "go depth N", "go nodes N" or "go movetime MS".
  std::string GoCommand() const {
    switch (kind) {
      case Kind::kNodes: return "go nodes " + std::to_string(amount);
      case Kind::kMovetime: return "go movetime " + std::to_string(amount);
      case Kind::kDepth: break;
    }
    return "go depth " + std::to_string(amount);
  }
  // "depth 18", "nodes 100000", "movetime 500".
  std::string Text() const { return GoCommand().substr(3); }

  friend bool operator==(const SearchLimit&, const SearchLimit&) = default;
};

}  // namespace vbm
