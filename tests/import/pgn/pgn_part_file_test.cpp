// Part files: records and new moves written and read back whole, every kind of damaged or foreign
// part refused with its name, and many parts merged by key.
#include "import/pgn/pgn_part_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/walk_test_support.h"
#include "book/book_entry.h"
#include "book/book_store.h"
#include "import/pgn/pgn_part_codec.h"
#include "platform/little_endian.h"
#include "platform/zstd_block.h"

namespace vbm::walktest {
namespace {

PgnPositionRecord Record(std::uint64_t key, std::array<std::int32_t, 4> counts, double values = 0, int valueCount = 0,
                         double scores = 0, std::uint8_t depth = 0) {
  PgnPositionRecord r;
  r.key = EntryKeyOfNumber(key);
  r.resultCounts = counts;
  r.valueSum.Add(values);
  r.valueCount = valueCount;
  r.expectedScoreSum.Add(scores);
  r.searchDepth = depth;
  return r;
}

class PartFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& path, const std::vector<PgnPositionRecord>& records,
             const std::vector<PgnNewMove>& moves, const std::string& options) {
    PgnPartWriter writer;
    ASSERT_TRUE(writer.Open(path, options)) << writer.error();
    for (const PgnPositionRecord& r : records) writer.AddRecord(r);
    for (const PgnNewMove& m : moves) writer.AddMove(m);
    ASSERT_TRUE(writer.Finish(true)) << writer.error();
  }
  // Reads a whole part; the error of the refusal or of the damage found, else "".
  std::string ReadAll(const std::string& path, const std::string* options,
                      std::vector<PgnPositionRecord>* records = nullptr, std::vector<PgnNewMove>* moves = nullptr) {
    PgnPartReader reader;
    if (!reader.Open(path, options)) return reader.error();
    PgnPositionRecord r;
    while (reader.NextRecord(r)) {
      if (records) records->push_back(r);
    }
    PgnNewMove m;
    while (reader.error().empty() && reader.NextMove(m)) {
      if (moves) moves->push_back(m);
    }
    return reader.error();
  }

  ScratchFolder folder;
  const std::string options = ReadingOptionsText(PgnReadOptions{});
  const std::vector<PgnPositionRecord> records = {Record(1, {1, 0, 0, 0}, 31, 1, 0.5, 9),
                                                  Record(0x8000000000000000ULL, {2, 3, 4, 5}, -12.25, 3, 7.125, 255),
                                                  Record(~std::uint64_t{0}, {0, 0, 0, 1})};
  const std::vector<PgnNewMove> moves = {{5, 1, 3}, {0xFFFF000000000000ULL, 4000000000u, 300}};
};

TEST_F(PartFileTest, RecordsAndMovesComeBackAsWritten) {
  const std::string path = folder.File("a.part");
  Write(path, records, moves, options);
  std::vector<PgnPositionRecord> readRecords;
  std::vector<PgnNewMove> readMoves;
  EXPECT_EQ(ReadAll(path, &options, &readRecords, &readMoves), "");
  EXPECT_EQ(readRecords, records);
  EXPECT_EQ(readMoves, moves);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.part"}) << "no temporary file left";
  // An empty part is a part too.
  Write(folder.File("empty.part"), {}, {}, options);
  EXPECT_EQ(ReadAll(folder.File("empty.part"), &options), "");

  // A deepest-only reading keeps the evaluations of the deepest search apart; no other reading
  // has them, and its parts hold none.
  PgnReadOptions deepestOnly;
  deepestOnly.deepestOnly = true;
  const std::string deepOptions = ReadingOptionsText(deepestOnly);
  std::vector<PgnPositionRecord> deep = records;
  deep[1].deep.count = 2;
  deep[1].deep.sum.Add(-10.5);
  Write(folder.File("deep.part"), deep, moves, deepOptions);
  std::vector<PgnPositionRecord> readDeep;
  EXPECT_EQ(ReadAll(folder.File("deep.part"), &deepOptions, &readDeep), "");
  EXPECT_EQ(readDeep, deep);
  Write(folder.File("shallow.part"), deep, moves, options);
  readDeep.clear();
  EXPECT_EQ(ReadAll(folder.File("shallow.part"), &options, &readDeep), "");
  EXPECT_EQ(readDeep, records);

  // Keys at both ends, the largest counts and sums, negative ones, an expectation sum met again
  // (written as its slot the second time), and enough records for many blocks.
  std::vector<PgnPositionRecord> many;
  PgnPositionRecord first = Record(0, {0, 0, 0, 0});
  first.valueSum.Add(-1e30);
  first.expectedScoreSum.Add(1e9);
  first.eloSum = std::numeric_limits<std::int64_t>::min();
  first.eloCount = std::numeric_limits<std::int32_t>::max();
  first.latestYear = 65535;
  first.deep.count = -1;
  first.deep.sum.Add(1e30);
  many.push_back(first);
  std::mt19937_64 random(5);
  for (int i = 1; i < 50000; ++i) {
    PgnPositionRecord r = Record(many.back().key == EntryKeyOfNumber(0)
                                     ? 1
                                     : KeyNumber(many.back().key.data()) + 1 + random() % (std::uint64_t{1} << 44),
                                 {static_cast<std::int32_t>(random() % 3), 1, 0, i % 7 == 0 ? -1 : 0},
                                 -0.01 * (i % 900), i % 4, 0.25 * (i % 5), static_cast<std::uint8_t>(i));
    r.eloSum = 1500 + i % 1000;
    r.eloCount = 1;
    r.latestYear = static_cast<std::uint16_t>(1990 + i % 30);
    r.deep.count = i % 3;
    r.deep.sum.Add(0.5 * (i % 11));
    many.push_back(r);
  }
  PgnPositionRecord last = Record(~std::uint64_t{0}, {std::numeric_limits<std::int32_t>::max(), 0, 0, 0});
  last.expectedScoreSum.Add(-1e300);  // stops at the largest sum of its sign
  many.push_back(last);
  // Moves from the records' positions (some two of one), from positions between them, before
  // the first and past the last, in many blocks of both sections.
  std::map<std::uint64_t, PgnNewMove> byKey;
  const auto move = [&byKey](std::uint64_t key, std::uint32_t games) {
    byKey[key] = {key, games, static_cast<std::uint16_t>(games % 500 + 1)};
  };
  for (std::size_t i = 0; i + 1 < many.size(); i += 2) {
    const std::uint64_t key = KeyNumber(many[i].key.data());
    const std::uint64_t next = KeyNumber(many[i + 1].key.data());
    move((key & ~std::uint64_t{0xFFFF}) | (i & 0x7FFF), static_cast<std::uint32_t>(i));
    if (i % 10 == 0) move((key & ~std::uint64_t{0xFFFF}) | 0xFFFF, 1);
    const std::uint64_t between = (key >> 16) + ((next >> 16) - (key >> 16)) / 2;
    if (i % 14 == 0 && between != key >> 16 && between != next >> 16) move(between << 16, 2);
  }
  move(~std::uint64_t{0}, 7);
  std::vector<PgnNewMove> manyMoves;
  for (const auto& [key, m] : byKey) manyMoves.push_back(m);
  ASSERT_GT(manyMoves.size(), 25000u);
  Write(folder.File("many.part"), many, manyMoves, deepOptions);
  std::vector<PgnPositionRecord> readMany;
  std::vector<PgnNewMove> readManyMoves;
  EXPECT_EQ(ReadAll(folder.File("many.part"), &deepOptions, &readMany, &readManyMoves), "");
  EXPECT_EQ(readMany, many);
  EXPECT_EQ(readManyMoves, manyMoves);
  // The moves alone, as a reading's runs give their moves; and with no records to refer to.
  {
    PgnPartReader reader;
    ASSERT_TRUE(reader.Open(folder.File("many.part"), &deepOptions)) << reader.error();
    std::vector<PgnNewMove> alone;
    PgnNewMove m;
    while (reader.NextMove(m)) alone.push_back(m);
    EXPECT_EQ(reader.error(), "");
    EXPECT_EQ(alone, manyMoves);
  }
  Write(folder.File("moves.part"), {}, manyMoves, deepOptions);
  readManyMoves.clear();
  EXPECT_EQ(ReadAll(folder.File("moves.part"), &deepOptions, nullptr, &readManyMoves), "");
  EXPECT_EQ(readManyMoves, manyMoves);
  // A move from a record's position costs its steps and 16 bits, not a whole random key.
  const auto moveBytes = [&](const std::string& name) {
    return GetU64(reinterpret_cast<const std::uint8_t*>(ReadBytes(folder.File(name)).data()) + 72);
  };
  EXPECT_LT(moveBytes("many.part") * 3, moveBytes("moves.part") * 2);
  // The records' blocks, each after its lengths uncompressed and compressed.
  const std::string manyBytes = ReadBytes(folder.File("many.part"));
  const auto* header = reinterpret_cast<const std::uint8_t*>(manyBytes.data());
  std::size_t blocks = 0;
  for (std::uint64_t at = 0; at < GetU64(header + 64); ++blocks)
    at += 8 + GetU32(header + 88 + deepOptions.size() + at + 4);
  EXPECT_GT(blocks, 2u);
}

TEST_F(PartFileTest, EveryOptionOfTheReadingIsNamedInTheHeader) {
  PgnReadOptions changed[10];
  changed[0].maxPlies = 20;
  changed[1].onlyExistingEntries = true;
  changed[2].deepestOnly = true;
  changed[3].defaultElo = 1500;
  changed[4].prune = 2;
  // The game filters decide which games a part holds.
  changed[5].minElo = 2200;
  changed[6].minSeconds = 480;
  changed[7].fromDate = 20240101;
  changed[8].toDate = 20241231;
  changed[9].skipUnknownResults = true;
  for (const PgnReadOptions& o : changed) {
    const std::string text = ReadingOptionsText(o);
    EXPECT_NE(text, options);
    Write(folder.File("other.part"), records, moves, text);
    const std::string error = ReadAll(folder.File("other.part"), &options);
    EXPECT_NE(error.find("other.part was read with other reading options ("), std::string::npos) << error;
    EXPECT_EQ(ReadAll(folder.File("other.part"), nullptr), "") << "read without a check of the options";
  }
}

// Each fault is made on a good part's bytes; each must be refused with the file's name.
TEST_F(PartFileTest, DamagedTruncatedAndForeignPartsAreRefusedByName) {
  const std::string good = folder.File("good.part");
  Write(good, records, moves, options);
  const std::string bytes = ReadBytes(good);
  const std::size_t recordsAt = 88 + options.size();
  const std::size_t movesAt = recordsAt + GetU64(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 64);
  // A block's header: its bytes uncompressed, then compressed; the frame follows.
  const auto blockLength = [](std::size_t at, std::uint32_t raw, std::uint32_t stored) {
    return [=](std::string b) {
      std::uint8_t header[8];
      PutU32(header, raw == 0 ? GetU32(reinterpret_cast<const std::uint8_t*>(b.data()) + at) : raw);
      PutU32(header + 4, stored == 0 ? GetU32(reinterpret_cast<const std::uint8_t*>(b.data()) + at + 4) : stored);
      return b.replace(at, 8, reinterpret_cast<const char*>(header), 8);
    };
  };
  struct Case {
    const char* name;
    std::function<std::string(std::string)> change;
    const char* expected;
  };
  const auto flip = [](std::size_t at) {
    return [at](std::string b) {
      b[at] = static_cast<char>(b[at] ^ 0x10);
      return b;
    };
  };
  const Case cases[] = {
      {"not a part", [](std::string) { return std::string("[Event \"x\"]\n1. e4 e5\n"); },
       "is not a part file of PGN statistics"},
      {"empty file", [](std::string) { return std::string(); }, "is not a part file of PGN statistics"},
      {"version 9", [](std::string b) { return b.replace(8, 1, 1, '\x09'); }, "is a part file of format version 9"},
      // The version before, whose header was shorter: refused as such, not as damaged.
      {"version 2", [](std::string b) { return b.replace(8, 1, 1, '\x02'); },
       "is a part file of format version 2; this program reads version 5 only: read its games again"},
      // The format of fixed-size records uncompressed.
      {"version 3", [](std::string b) { return b.replace(8, 1, 1, '\x03'); },
       "is a part file of format version 3; this program reads version 5 only: read its games again"},
      // The format before, whose moves held their whole keys.
      {"version 4", [](std::string b) { return b.replace(8, 1, 1, '\x04'); },
       "is a part file of format version 4; this program reads version 5 only: read its games again"},
      {"header byte", flip(20), "is damaged: its header does not match its checksum"},
      {"book byte", flip(57), "is damaged: its header does not match its checksum"},
      {"stored length", flip(66), "is damaged: its header does not match its checksum"},
      {"options byte", flip(90), "is damaged: its header does not match its checksum"},
      {"record byte", flip(recordsAt + 30), "is damaged: its records do not match their checksum"},
      {"move byte", flip(movesAt + 20), "is damaged: its moves do not match their checksum"},
      {"frame cut", blockLength(recordsAt, 0, 20), "is damaged: its records do not match their checksum"},
      {"frame too long", blockLength(movesAt, 0, 1000), "is damaged: its moves do not match their checksum"},
      {"block too large", blockLength(recordsAt, 1 << 20, 0), "is damaged: its records do not match their checksum"},
      {"block longer", blockLength(recordsAt, 200, 0), "is damaged: its records do not match their checksum"},
      {"cut in the records", [&](std::string b) { return b.substr(0, recordsAt + 10); }, "is truncated: it holds"},
      {"last byte cut", [](std::string b) { return b.substr(0, b.size() - 1); }, "is truncated: it holds"},
      {"cut in the header", [](std::string b) { return b.substr(0, 30); }, "is truncated: it ends inside its header"},
      {"byte added", [](std::string b) { return b + "x"; }, "is longer than its header announces"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("bad.part");
    WriteBytes(path, c.change(bytes));
    const std::string error = ReadAll(path, &options);
    EXPECT_NE(error.find(path + " " + c.expected), std::string::npos) << error;
  }
  EXPECT_NE(ReadAll(folder.File("missing.part"), &options).find("Cannot read " + folder.File("missing.part")),
            std::string::npos);
  // Whole and checked, but written out of order (a key twice, or falling): a merge could not
  // add such a part up.
  const std::string unordered = folder.File("unordered.part");
  Write(unordered, {records[1], records[0]}, moves, options);
  EXPECT_NE(ReadAll(unordered, &options).find(unordered + " is damaged: its records are not in key order"),
            std::string::npos);
  Write(unordered, records, {moves[0], moves[0]}, options);
  EXPECT_NE(ReadAll(unordered, &options).find(unordered + " is damaged: its moves are not in key order"),
            std::string::npos);

  // Whole and checked, but its items are not what its header announces (a writer's fault, not
  // the disk's): refused by name, without reading past the block.
  const auto withRecords = [&](const std::string& raw, std::uint64_t count) {
    std::vector<std::uint8_t> block(8);
    std::string reason;
    EXPECT_TRUE(CompressBlock(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), 1, block, reason));
    PutU32(block.data(), static_cast<std::uint32_t>(raw.size()));
    PutU32(block.data() + 4, static_cast<std::uint32_t>(block.size() - 8));
    PartChecksum sum;
    sum.Add(block.data(), block.size());
    std::string b = bytes.substr(0, recordsAt) + std::string(block.begin(), block.end()) + bytes.substr(movesAt);
    auto* header = reinterpret_cast<std::uint8_t*>(b.data());
    PutU64(header + 16, count);
    PutU64(header + 32, sum.value());
    PutU64(header + 64, block.size());
    PartChecksum headerSum;
    headerSum.Add(header, 80);
    headerSum.Add(header + 88, options.size());
    PutU64(header + 80, headerSum.value());
    return b;
  };
  // A block of records: the length of their keys, the keys, the other fields.
  const auto block = [](const std::string& keys, const std::string& fields) {
    std::uint8_t length[4];
    PutU32(length, static_cast<std::uint32_t>(keys.size()));
    return std::string(reinterpret_cast<const char*>(length), 4) + keys + fields;
  };
  PartRecordCodec codec(false);
  std::string keys;
  std::string fields;
  for (const PgnPositionRecord& r : records) {
    std::uint8_t key[16];
    std::uint8_t item[kMostRecordCodeBytes];
    std::uint8_t* keyEnd = key;
    std::uint8_t* itemEnd = item;
    codec.Encode(r, keyEnd, itemEnd);
    keys.append(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyEnd - key));
    fields.append(reinterpret_cast<const char*>(item), static_cast<std::size_t>(itemEnd - item));
  }
  const std::string three = block(keys, fields);
  const std::string readable = folder.File("readable.part");
  WriteBytes(readable, withRecords(three, 3));
  ASSERT_EQ(ReadAll(readable, &options), "") << "the block is made as a writer makes it";
  const struct {
    const char* name;
    std::string raw;
    std::uint64_t count;
  } undecodable[] = {
      {"fewer records than announced", three, 4},
      {"more records than announced", three, 2},
      {"a record cut", three.substr(0, three.size() - 1), 3},
      {"a key left over", block(keys + "\x01", fields), 3},
      {"keys longer than the block", block(keys, fields).replace(0, 1, 1, '\x7F'), 3},
      {"a number too long", block(std::string(12, '\xFF'), fields), 1},
      {"an unknown field", block("\x01", std::string("\x80\x80\x01", 3)), 1},
      {"the slot of no expectation sum", block("\x01", "\x08\x05"), 1},
  };
  for (const auto& c : undecodable) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("undecodable.part");
    WriteBytes(path, withRecords(c.raw, c.count));
    const std::string error = ReadAll(path, &options);
    EXPECT_NE(error.find(path + " is damaged: its records cannot be decoded"), std::string::npos) << error;
  }

  // The same for the moves, after the good part's records (of the positions 0, 0x800000000000
  // and 0xFFFFFFFFFFFF): a block of the lengths of its first three streams, then the steps to
  // the positions, the moves' 16 key bits, their whole keys, their games and plies.
  const auto withMoves = [&](const std::string& raw, std::uint64_t count) {
    std::vector<std::uint8_t> block(8);
    std::string reason;
    EXPECT_TRUE(CompressBlock(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size(), 1, block, reason));
    PutU32(block.data(), static_cast<std::uint32_t>(raw.size()));
    PutU32(block.data() + 4, static_cast<std::uint32_t>(block.size() - 8));
    PartChecksum sum;
    sum.Add(block.data(), block.size());
    std::string b = bytes.substr(0, movesAt) + std::string(block.begin(), block.end());
    auto* header = reinterpret_cast<std::uint8_t*>(b.data());
    PutU64(header + 24, count);
    PutU64(header + 40, sum.value());
    PutU64(header + 72, block.size());
    PartChecksum headerSum;
    headerSum.Add(header, 80);
    headerSum.Add(header + 88, options.size());
    PutU64(header + 80, headerSum.value());
    return b;
  };
  const auto moveBlock = [](const std::string& steps, const std::string& bits, const std::string& keys,
                            const std::string& fields) {
    std::string lengths(12, '\0');
    PutU32(reinterpret_cast<std::uint8_t*>(lengths.data()), static_cast<std::uint32_t>(steps.size()));
    PutU32(reinterpret_cast<std::uint8_t*>(lengths.data()) + 4, static_cast<std::uint32_t>(bits.size()));
    PutU32(reinterpret_cast<std::uint8_t*>(lengths.data()) + 8, static_cast<std::uint32_t>(keys.size()));
    return lengths + steps + bits + keys + fields;
  };
  // Two steps to the second position, then a key written whole (of no record's position).
  const std::string movesPath = folder.File("moves.part");
  WriteBytes(movesPath, withMoves(moveBlock(std::string("\x02\x00", 2), "\x12\x34", std::string("\xFF\xFF\x03", 3),
                                            "\x01\x01\x02\x03"),
                                  2));
  std::vector<PgnNewMove> read;
  ASSERT_EQ(ReadAll(movesPath, &options, nullptr, &read), "");
  EXPECT_EQ(read, (std::vector<PgnNewMove>{{0x8000000000001234ULL, 1, 1}, {0x8000000000011233ULL, 2, 3}}));
  const struct {
    const char* name;
    std::string raw;
  } undecodableMoves[] = {
      {"steps past the last position", moveBlock("\x04", "\x12\x34", "", "\x01\x01")},
      {"the move's bits cut", moveBlock("\x01", "\x12", "", "\x01\x01")},
      {"no whole key", moveBlock(std::string("\x00", 1), "", "", "\x01\x01")},
      {"no games", moveBlock("\x01", "\x12\x34", "", "")},
      {"streams longer than the block", moveBlock("\x01", "\x12\x34", "", "\x01\x01").replace(4, 1, 1, '\x7F')},
      {"lengths cut", std::string("\x01\x00\x00", 3)},
  };
  for (const auto& c : undecodableMoves) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("undecodable.part");
    WriteBytes(path, withMoves(c.raw, 1));
    const std::string error = ReadAll(path, &options);
    EXPECT_NE(error.find(path + " is damaged: its moves cannot be decoded"), std::string::npos) << error;
  }
  // The moves' positions are read from the records: damaged records fail the moves read alone.
  std::string damagedRecords = bytes;
  damagedRecords[recordsAt + 30] = static_cast<char>(damagedRecords[recordsAt + 30] ^ 0x10);
  WriteBytes(movesPath, damagedRecords);
  PgnPartReader reader;
  ASSERT_TRUE(reader.Open(movesPath, &options)) << reader.error();
  PgnNewMove m;
  EXPECT_FALSE(reader.NextMove(m));
  EXPECT_NE(reader.error().find(movesPath + " is damaged: its records do not match their checksum"), std::string::npos)
      << reader.error();
}

// A part names the files it was read from with their sizes, and the book of an only-existing
// reading; parts add up only where those agree, and the sum names them all.
TEST_F(PartFileTest, PartsOfAChangedFileOrOfAnotherBookDoNotAddUp) {
  const auto write = [&](const std::string& name, const PartOrigin& origin) {
    PgnPartWriter writer;
    EXPECT_TRUE(writer.Open(folder.File(name), options, origin)) << writer.error();
    for (const PgnPositionRecord& r : records) writer.AddRecord(r);
    EXPECT_TRUE(writer.Finish()) << writer.error();
    return folder.File(name);
  };
  const PartOrigin first{{{"/data/a.pgn", 1000}}, std::nullopt};
  const PartOrigin second{{{"/data/a.pgn", 1000}, {"/data/b\npgn", 0}}, std::nullopt};
  const std::string a = write("a.part", first);
  const std::string b = write("b.part", second);
  PgnPartReader reader;
  ASSERT_TRUE(reader.Open(b, &options)) << reader.error();
  EXPECT_EQ(reader.origin(), second);

  std::string error;
  ASSERT_TRUE(MergeParts({a, b}, {a, b}, folder.File("sum.part"), options, &options, error)) << error;
  ASSERT_TRUE(reader.Open(folder.File("sum.part"), &options));
  EXPECT_EQ(reader.origin(), second);

  const struct {
    const char* name;
    PartOrigin origin;
    const char* refusal;
  } cases[] = {
      {"grown.part",
       {{{"/data/a.pgn", 1200}}, std::nullopt},
       " was read from /data/a.pgn at 1200 bytes, other parts at 1000 bytes: the file changed between the readings"},
      {"cut.part",
       {{{"/data/a.pgn", 0}}, std::nullopt},
       " was read from /data/a.pgn at 0 bytes, other parts at 1000 bytes: the file changed between the readings"},
      {"book.part", {{}, 7}, ""},
      {"other-book.part", {{}, 8}, " was read against another book than the other parts (--only-existing)"},
  };
  std::vector<std::string> parts = {a};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder.File("out.part"));
    parts.push_back(write(c.name, c.origin));
    ASSERT_TRUE(reader.Open(parts.back(), &options));
    EXPECT_EQ(reader.origin(), c.origin);
    const bool agrees = std::string(c.refusal).empty();
    EXPECT_EQ(MergeParts(parts, parts, folder.File("out.part"), options, &options, error), agrees) << error;
    if (!agrees) {
      EXPECT_EQ(error, parts.back() + c.refusal);
      EXPECT_FALSE(std::filesystem::exists(folder.File("out.part")));
      parts.pop_back();
    }
  }
  // The reading's own origin goes with a merge of its runs, which name none.
  const PartOrigin reading{{{"/data/c.pgn", 5}}, 7};
  ASSERT_TRUE(MergeParts({a}, {}, folder.File("runs.part"), options, &options, error, {}, false, reading)) << error;
  ASSERT_TRUE(reader.Open(folder.File("runs.part"), &options));
  EXPECT_EQ(reader.origin(), (PartOrigin{{{"/data/a.pgn", 1000}, {"/data/c.pgn", 5}}, 7}));
}

// The book's fingerprint follows its set of keys only.
TEST(BookKeysFingerprintTest, FollowsTheKeysNotTheirOrderOrData) {
  Book book(16);
  const auto fingerprint = [&book](std::vector<std::uint64_t> keys, std::uint8_t weight = 1) {
    book.Reset(16);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      BookEntry& e = book.data()[i];
      const EntryKey key = EntryKeyOfNumber(keys[i]);
      std::copy(key.begin(), key.end(), e.key);
      e.weight = weight;
    }
    EXPECT_TRUE(book.PrepareLoad(static_cast<std::int32_t>(keys.size())));
    return BookKeysFingerprint(book);
  };
  const std::uint64_t base = fingerprint({1, 2, 3});
  EXPECT_EQ(fingerprint({3, 1, 2}), base);
  EXPECT_EQ(fingerprint({1, 2, 3}, 200), base) << "weights are not keys";
  EXPECT_NE(fingerprint({1, 2}), base);
  EXPECT_NE(fingerprint({1, 2, 4}), base);
  EXPECT_NE(fingerprint({}), fingerprint({0}));
}

TEST_F(PartFileTest, AnUnfinishedWriterLeavesNothingAndCannotReplaceAPart) {
  const std::string path = folder.File("p.part");
  Write(path, records, moves, options);
  const std::string before = ReadBytes(path);
  {
    PgnPartWriter writer;
    ASSERT_TRUE(writer.Open(path, options));
    writer.AddRecord(records[0]);
  }  // dropped before Finish, as a failed or cancelled reading drops it
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"p.part"});
  PgnPartWriter nowhere;
  EXPECT_FALSE(nowhere.Open(folder.File("no/such/folder.part"), options));
  EXPECT_NE(nowhere.error().find("Cannot write"), std::string::npos);
}

TEST_F(PartFileTest, MergeAddsRecordsOfEqualKeysAndUnitesTheMoves) {
  // Three parts of random keys from a small range, so that many keys meet in several parts; the
  // merge must equal adding everything into one buffer.
  std::mt19937_64 random(11);
  PgnBuffer all;
  std::map<std::uint64_t, PgnNewMove> allMoves;  // games added, earliest ply
  std::vector<std::string> paths;
  for (int part = 0; part < 3; ++part) {
    PgnBuffer buffer;
    std::map<std::uint64_t, PgnNewMove> partMoves;
    for (int i = 0; i < 400; ++i) {
      const std::uint64_t key = (random() % 500) << 40 | part;  // ...some keys in every part
      const PgnPositionRecord r = Record(key % 3 == 0 ? key & ~std::uint64_t{3} : key, {1, i % 2, 0, i % 5}, 0.01 * i,
                                         i % 3, 1.0 / (i + 1), static_cast<std::uint8_t>(i));
      buffer.Add(r);
      all.Add(r);
      const std::uint64_t moveKey = random() % 300;
      PgnNewMove& m = partMoves[moveKey];
      const auto ply = static_cast<std::uint16_t>(1 + random() % 60);
      m.ply = m.games == 0 ? ply : std::min(m.ply, ply);
      m.key = moveKey;
      m.games += 1;
    }
    std::vector<PgnPositionRecord> sorted;
    buffer.Drain([&](const PgnPositionRecord& r) { sorted.push_back(r); });
    std::vector<PgnNewMove> moveList;
    for (const auto& [k, m] : partMoves) {
      moveList.push_back(m);
      PgnNewMove& all = allMoves[k];
      all.ply = all.games == 0 ? m.ply : std::min(all.ply, m.ply);
      all.key = k;
      all.games += m.games;
    }
    paths.push_back(folder.File("part" + std::to_string(part)));
    Write(paths.back(), sorted, moveList, options);
  }
  std::vector<PgnPositionRecord> expected;
  all.Drain([&](const PgnPositionRecord& r) { expected.push_back(r); });

  const std::string merged = folder.File("merged");
  std::string error;
  ASSERT_TRUE(MergeParts(paths, paths, merged, options, &options, error)) << error;
  std::vector<PgnPositionRecord> gotRecords;
  std::vector<PgnNewMove> gotMoves;
  EXPECT_EQ(ReadAll(merged, &options, &gotRecords, &gotMoves), "");
  EXPECT_EQ(gotRecords, expected);
  std::vector<PgnNewMove> expectedMoves;
  for (const auto& [k, m] : allMoves) expectedMoves.push_back(m);
  EXPECT_EQ(gotMoves, expectedMoves);
  // The moves of some parts only: the others' moves are left out, their records not.
  ASSERT_TRUE(MergeParts(paths, {paths[1]}, merged, options, &options, error)) << error;
  gotRecords.clear();
  gotMoves.clear();
  EXPECT_EQ(ReadAll(merged, &options, &gotRecords, &gotMoves), "");
  EXPECT_EQ(gotRecords, expected);
  EXPECT_LT(gotMoves.size(), allMoves.size());

  // A damaged part stops the merge with its name and leaves no output.
  std::string bytes = ReadBytes(paths[2]);
  bytes[bytes.size() - 20] ^= 1;
  WriteBytes(paths[2], bytes);
  const std::string second = folder.File("second");
  EXPECT_FALSE(MergeParts(paths, paths, second, options, &options, error));
  EXPECT_NE(error.find(paths[2] + " is damaged"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(second));
}

// Buckets split the keys by their positions: every record and move lands in one bucket, and the
// moves of a bucket find their positions among its records (so they are written by steps).
TEST_F(PartFileTest, BucketsKeepMovesWithTheRecordsOfTheirPositions) {
  std::vector<PgnPositionRecord> all;
  std::vector<PgnNewMove> allMoves;
  std::mt19937_64 random(11);
  std::uint64_t key = 0;
  for (int i = 0; i < 3000; ++i) {
    key += 1 + random() % (std::uint64_t{1} << 50);
    all.push_back(Record(key, {1, 0, 0, 0}));
    for (std::uint64_t bits = 1; bits <= 2; ++bits) allMoves.push_back({(key & ~std::uint64_t{0xFFFF}) | bits, 1, 1});
  }
  const std::string whole = folder.File("whole.part");
  Write(whole, all, allMoves, options);
  std::size_t records = 0;
  std::size_t moves = 0;
  for (std::uint32_t b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const std::string path = folder.File("bucket.part");
    std::string error;
    ASSERT_TRUE(MergeParts({whole}, {whole}, path, options, &options, error, KeyBucket{3, b})) << error;
    std::vector<PgnPositionRecord> got;
    std::vector<PgnNewMove> gotMoves;
    ASSERT_EQ(ReadAll(path, &options, &got, &gotMoves), "");
    std::set<std::uint64_t> positions;
    for (const PgnPositionRecord& r : got) positions.insert(KeyNumber(r.key.data()) >> 16);
    for (const PgnNewMove& m : gotMoves) EXPECT_TRUE(positions.count(m.key >> 16)) << m.key;
    EXPECT_GT(got.size(), 500u);
    records += got.size();
    moves += gotMoves.size();
  }
  EXPECT_EQ(records, all.size());
  EXPECT_EQ(moves, allMoves.size());
}

}  // namespace
}  // namespace vbm::walktest
