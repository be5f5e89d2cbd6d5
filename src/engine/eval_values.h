// The engine's scores of BOOK.evals read for display: the list shows, beside each book move, the
// score the audit left for the position the move leads to. Reading never writes the file (it may
// be read-only) and is done again only when the file has changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "chess/hash.h"

namespace vbm {

class EvalValues {
 public:
  // The score of `position` (the side to move's view, mates as +-(32000 - n)) from the cache of
  // the book at `bookPath`: of the records of the position, a depth search before a node count
  // before a time, the largest amount, then the later record. Nothing without a record or file.
  std::optional<int> Find(const std::string& bookPath, const Hash8& position);

 private:
  struct Best {
    std::uint8_t kind = 0;
    std::uint64_t amount = 0;
    std::int16_t score = 0;
  };
  void Refresh(const std::string& path);

  std::string path_;
  std::int64_t size_ = -1;
  std::int64_t modified_ = 0;
  std::unordered_map<std::uint64_t, Best> scores_;
};

}  // namespace vbm
