// The export file's record, written by the export and replayed by Book > Import > Binary. The
// file is a depth-first walk of the book: each move's record, then the records below it, then an
// end record that takes the move back; the starting position's own end record closes the file.
//
// 6 bytes, every number little-endian:
//   offset  size
//   0       2     move word (types.h, MoveFromWord); 0 in the end record
//   2       2     the entry's stored value, signed (book_entry.h: opposite sign, -32768 = none)
//   4       1     flags
//   5       1     weight
// The end record is all zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vbm {

inline constexpr std::size_t kExportRecordBytes = 6;

struct ExportRecord {
  std::uint16_t move = 0;
  std::int16_t value = 0;
  std::uint8_t flags = 0;
  std::uint8_t weight = 0;

  bool IsEnd() const { return move == 0; }
  friend bool operator==(const ExportRecord&, const ExportRecord&) = default;
};

void EncodeExportRecord(const ExportRecord& record, std::uint8_t* bytes);
ExportRecord DecodeExportRecord(const std::uint8_t* bytes);

}  // namespace vbm
