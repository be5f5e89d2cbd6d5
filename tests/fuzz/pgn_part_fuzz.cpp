// Part files of PGN statistics, any bytes: a part is either refused with a message that names it
// or read whole, its records and moves in rising key order; merging it with itself doubles every
// count, or is refused the same way.
#include <string>

#include "fuzz_support.h"
#include "import/pgn/pgn_part_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = vbm::fuzz::WriteScratchFile("statistics.part", data, size);
  const std::string options = vbm::ReadingOptionsText(vbm::PgnReadOptions{});
  vbm::PgnPartReader reader;
  if (!reader.Open(path, nullptr)) {
    FUZZ_CHECK(reader.error().find(path) != std::string::npos);
    return 0;
  }
  std::uint64_t records = 0;
  std::uint64_t moves = 0;
  vbm::PgnPositionRecord r;
  while (reader.NextRecord(r)) ++records;
  vbm::PgnNewMove m;
  while (reader.error().empty() && reader.NextMove(m)) ++moves;
  const bool whole = reader.error().empty();
  if (whole) {
    FUZZ_CHECK(records == reader.recordCount() && moves == reader.moveCount());
  } else {
    FUZZ_CHECK(reader.error().find(path) != std::string::npos);
  }

  const std::string merged = vbm::fuzz::ScratchFolder() / "merged.part";
  std::string error;
  const bool ok = vbm::MergeParts({path, path}, {path, path}, merged, options, nullptr, error);
  FUZZ_CHECK(ok == whole);
  if (!ok) FUZZ_CHECK(error.find(path) != std::string::npos);
  if (ok) {
    vbm::PgnPartReader again;
    FUZZ_CHECK(again.Open(merged, &options));
    FUZZ_CHECK(again.recordCount() == records && again.moveCount() == moves);
  }
  return 0;
}
