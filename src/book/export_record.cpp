/*
 * Writes and reads the export file's 6-byte record. Each number is split into bytes with explicit
 * shifts, low byte first, so the layout does not depend on the host's byte order.
 */
#include "book/export_record.h"

namespace vbm {

void EncodeExportRecord(const ExportRecord& record, std::uint8_t* bytes) {
  const auto value = static_cast<std::uint16_t>(record.value);
  bytes[0] = static_cast<std::uint8_t>(record.move);
  bytes[1] = static_cast<std::uint8_t>(record.move >> 8);
  bytes[2] = static_cast<std::uint8_t>(value);
  bytes[3] = static_cast<std::uint8_t>(value >> 8);
  bytes[4] = record.flags;
  bytes[5] = record.weight;
}

ExportRecord DecodeExportRecord(const std::uint8_t* bytes) {
  ExportRecord record;
  record.move = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  // The value passes through unsigned 16 bits and back, so -32768 is written as bytes 00 80 and
  // reads back as -32768.
  record.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8));
  record.flags = bytes[4];
  record.weight = bytes[5];
  return record;
}

}  // namespace vbm
