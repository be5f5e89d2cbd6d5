// Input that may be compressed: the formats told by their first bytes, each read back to the
// very bytes it holds (also several streams one after the other), and data that is cut, damaged
// or fails to read ending with its reason after the good bytes.
#include "platform/decompressing_source.h"

#include <gtest/gtest.h>

#include <string>

#include "support/compressed_copies.h"
#include "support/string_sources.h"

namespace vbm {
namespace {

using test::Compress;
using test::kCompressedFormats;
using test::ReadAll;
using test::StringSource;

// About 1.3 MB of text that compresses as PGN does, so that the decompressed data spans more
// than one of the source's blocks.
const std::string& SampleText() {
  static const std::string text = [] {
    std::string t;
    unsigned state = 12345;
    for (int line = 0; t.size() < (13u << 17); ++line) {
      t += std::to_string(line) + ". ";
      for (int word = 0; word < 8; ++word) {
        state = state * 1103515245u + 12345u;
        t += "Nf3e4d5Qh5"[state >> 28 & 7];
        t += static_cast<char>('a' + (state >> 20) % 8);
        t += static_cast<char>('1' + (state >> 12) % 8);
        t += ' ';
      }
      t += "{+0." + std::to_string(state % 97) + "/12}\n";
    }
    return t;
  }();
  return text;
}

// The sample compressed in `format`, made once.
const std::string& CompressedSample(Compression format) {
  static std::string copies[5];
  std::string& copy = copies[static_cast<int>(format)];
  if (copy.empty()) copy = Compress(format, SampleText());
  return copy;
}

std::unique_ptr<ByteSource> Over(std::string bytes, std::size_t piece = 1 << 16) {
  return std::make_unique<StringSource>(std::move(bytes), piece);
}

TEST(DetectCompression, MagicBytesAndTextThatLooksLikeThem) {
  struct Case {
    std::string head;
    Compression expected;
  };
  const Case cases[] = {
      {std::string("\x1f\x8b\x08\x00", 4), Compression::kGzip},
      {std::string("\xfd"
                   "7zXZ\0\0\x04",
                   8),
       Compression::kXz},
      {"\x28\xb5\x2f\xfd\x24", Compression::kZstd},
      {"\x5a\x2a\x4d\x18\x04\x00", Compression::kZstd},  // a skippable frame first
      {std::string("BZh91AY&SY\0", 11), Compression::kBzip2},
      {"BZh9\x17\x72\x45\x38\x50\x90", Compression::kBzip2},  // an empty bzip2 file
      {"BZh1 is how a text may begin", Compression::kNone},
      {"[Event \"x\"]\n", Compression::kNone},
      {"\x1f", Compression::kNone},
      {std::string("\xfd"
                   "7zX",
                   4),
       Compression::kNone},
      {"", Compression::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(DetectCompression(c.head), c.expected);
  }
}

TEST(DecompressingSource, EachFormatReadsBackTheBytesItHolds) {
  const std::string& text = SampleText();
  for (const Compression format :
       {Compression::kNone, Compression::kGzip, Compression::kBzip2, Compression::kXz, Compression::kZstd}) {
    SCOPED_TRACE(CompressionName(format));
    const std::string& file = CompressedSample(format);
    Compression seen = Compression::kNone;
    // Small pieces from the file, odd ones to the reader: no edge between them may lose a byte.
    const std::unique_ptr<ByteSource> source = Decompressed(Over(file, 4093), &seen);
    EXPECT_EQ(seen, format);
    EXPECT_EQ(source->sourceSize(), static_cast<std::int64_t>(file.size()));
    std::string all;
    std::string piece(7919, '\0');
    std::int64_t lastOffset = 0;
    for (std::size_t n; (n = source->Read(piece.data(), piece.size())) > 0;) {
      all.append(piece.data(), n);
      // Progress in the file never goes back and never passes its end.
      const std::int64_t offset = source->SourceOffset(static_cast<std::int64_t>(all.size()));
      EXPECT_GE(offset, lastOffset);
      EXPECT_LE(offset, static_cast<std::int64_t>(file.size()));
      lastOffset = offset;
    }
    EXPECT_TRUE(all == text) << all.size() << " of " << text.size() << " bytes";
    EXPECT_EQ(source->error(), "");
    EXPECT_EQ(source->SourceOffset(static_cast<std::int64_t>(all.size())), static_cast<std::int64_t>(file.size()));
  }
}

TEST(DecompressingSource, StreamsOneAfterAnotherReadAsOne) {
  const std::string& text = SampleText();
  const std::size_t half = text.size() / 2;
  for (const Compression format : kCompressedFormats) {
    SCOPED_TRACE(CompressionName(format));
    const std::string file = Compress(format, text.substr(0, half)) + Compress(format, text.substr(half));
    const std::unique_ptr<ByteSource> source = Decompressed(Over(file));
    EXPECT_TRUE(ReadAll(*source) == text);
    EXPECT_EQ(source->error(), "");
  }
}

// What was decoded before the cut or the damage is handed out whole; then the data ends with
// the reason (also when only the stream's closing check is missing).
TEST(DecompressingSource, CutOrDamagedDataEndsWithItsReasonAfterTheGoodBytes) {
  const std::string& text = SampleText();
  const std::size_t half = text.size() / 2;
  for (const Compression format : kCompressedFormats) {
    SCOPED_TRACE(CompressionName(format));
    const std::string& whole = CompressedSample(format);
    for (const std::size_t cut : {whole.size() / 2, whole.size() - 1, std::size_t{12}}) {
      SCOPED_TRACE(cut);
      const std::unique_ptr<ByteSource> source = Decompressed(Over(whole.substr(0, cut)));
      const std::string got = ReadAll(*source);
      if (cut == whole.size() / 2) {
        EXPECT_LT(got.size(), text.size());
      }
      EXPECT_TRUE(text.compare(0, got.size(), got) == 0) << "not a beginning of the text";
      EXPECT_EQ(source->error(), "the compressed data ends early: the file is cut short");
    }
    // A second stream that is no stream of the format: the first is read whole.
    const std::string first = Compress(format, text.substr(0, half));
    const std::unique_ptr<ByteSource> source = Decompressed(Over(first + std::string(64, '\xa5')));
    EXPECT_TRUE(ReadAll(*source) == text.substr(0, half));
    EXPECT_EQ(source->error().rfind("the compressed data is damaged (", 0), 0u) << source->error();
  }
}

TEST(DecompressingSource, AReadErrorOfTheFileEndsTheDataWithTheSystemsReason) {
  const std::string& text = SampleText();
  for (const Compression format : {Compression::kNone, Compression::kZstd, Compression::kGzip}) {
    SCOPED_TRACE(CompressionName(format));
    const std::string& file = CompressedSample(format);
    const std::unique_ptr<ByteSource> source =
        Decompressed(std::make_unique<StringSource>(file, 1 << 12, file.size() / 2, "Input/output error"));
    const std::string got = ReadAll(*source);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), text.size());
    EXPECT_TRUE(text.compare(0, got.size(), got) == 0);
    EXPECT_EQ(source->error(), "Input/output error");
  }
}

TEST(DecompressingSource, ShortAndEmptyInputIsPlainText) {
  for (const std::string& text : {std::string(), std::string("1"), std::string("BZh1\n")}) {
    const std::unique_ptr<ByteSource> source = Decompressed(Over(text, 1));
    EXPECT_EQ(ReadAll(*source, 3), text);
    EXPECT_EQ(source->error(), "");
  }
}

// The reader may stop early: the decompressing thread, blocked on a full queue, must let go.
TEST(DecompressingSource, DroppedBeforeTheEndStopsItsThread) {
  const std::unique_ptr<ByteSource> source = Decompressed(Over(CompressedSample(Compression::kZstd)));
  char byte = 0;
  ASSERT_EQ(source->Read(&byte, 1), 1u);
  EXPECT_EQ(byte, SampleText()[0]);
}

}  // namespace
}  // namespace vbm
