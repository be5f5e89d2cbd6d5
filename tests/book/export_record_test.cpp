// The export file's 6-byte record: the byte layout of a known record, and the round trip over
// the edges of every field.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "book/book_entry.h"
#include "book/export_record.h"

namespace vbm {
namespace {

using Bytes = std::array<std::uint8_t, kExportRecordBytes>;

Bytes Encoded(const ExportRecord& record) {
  Bytes bytes{};
  EncodeExportRecord(record, bytes.data());
  return bytes;
}

TEST(ExportRecordTest, KnownRecordIsLittleEndianMoveValueFlagsWeight) {
  // e2e4 (square 11 to square 27: 11 + 64 * 27), shown as +150, flags "!" with priority, weight 7.
  const ExportRecord record{0x06CB, -150, 0x21, 7};
  const Bytes expected = {0xCB, 0x06, 0x6A, 0xFF, 0x21, 0x07};
  EXPECT_EQ(Encoded(record), expected);
  EXPECT_EQ(DecodeExportRecord(expected.data()), record);
  EXPECT_EQ(Encoded(ExportRecord{}), Bytes{}) << "the end record is all zero";
  EXPECT_TRUE(DecodeExportRecord(Bytes{}.data()).IsEnd());
}

TEST(ExportRecordTest, EveryFieldRoundTripsAtItsEdges) {
  const ExportRecord records[] = {
      {0, 0, 0, 0},
      {1, 1, 1, 1},
      {0xFFFF, -1, 0xFF, 0xFF},
      {0x8000, kNoValue, 0x80, 0x80},
      {0x7FFF, 32767, 0x7F, 0x7F},
      {0x00FF, 0x00FF, 0xE0, 0},
      {0xFF00, static_cast<std::int16_t>(-256), 0, 0xFF},
      {0x4FFF, 255, kFlagNever | kFlagFlag, 100},
  };
  for (const ExportRecord& record : records) {
    SCOPED_TRACE(testing::Message() << "move " << record.move << " value " << record.value << " flags "
                                    << int{record.flags} << " weight " << int{record.weight});
    const Bytes bytes = Encoded(record);
    EXPECT_EQ(DecodeExportRecord(bytes.data()), record);
    // Each field has bytes of its own: none spills into a neighbour.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, record.move);
    EXPECT_EQ(static_cast<std::int16_t>(bytes[2] | bytes[3] << 8), record.value);
    EXPECT_EQ(bytes[4], record.flags);
    EXPECT_EQ(bytes[5], record.weight);
    EXPECT_EQ(record.IsEnd(), record.move == 0);
  }
}

}  // namespace
}  // namespace vbm
