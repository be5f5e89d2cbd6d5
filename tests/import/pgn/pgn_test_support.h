// Shared by the PGN reading and merge tests: a session with a small book, a scratch folder for
// PGN files, and lookups of buffer records by the game line that reaches them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/walk_test_support.h"
#include "import/pgn/pgn_buffer.h"
#include "import/pgn/pgn_reader.h"
#include "import/pgn/pgn_spill.h"

namespace vbm::walktest {

// A game with the given tags (whole lines) and movetext, and an empty line after it.
inline std::string Game(std::string_view tags, std::string_view movetext) {
  return std::string("[Event \"t\"]\n") + std::string(tags) + "\n" + std::string(movetext) + "\n\n";
}

// The records of a buffer in key order (the buffer itself is left as it is).
inline std::vector<PgnPositionRecord> SortedRecords(PgnBuffer buffer) {
  std::vector<PgnPositionRecord> records;
  buffer.Drain([&](const PgnPositionRecord& r) { records.push_back(r); });
  return records;
}

// Every record of a buffer, those of its runs included, in key order; the buffer holds none in
// memory afterwards.
inline std::vector<PgnPositionRecord> AllRecords(PgnBuffer& buffer) {
  std::vector<PgnPositionRecord> records;
  std::string error;
  EXPECT_TRUE(DrainAll(
      buffer, [&](const PgnPositionRecord& r) { records.push_back(r); }, error))
      << error;
  return records;
}

// Many games of a few openings with evaluations, Elo tags and every kind of result.
inline std::string ManyGames(int count) {
  const char* const openings[] = {"1. e4 {+0.30/12} e5 2. Nf3 {+0.25/14} Nc6 3. Bb5 a6 {+0.20/15} 4. Ba4 Nf6",
                                  "1. d4 {+0.10/10} d5 2. c4 e6 {0.15/9} 3. Nc3 Nf6 4. Bg5 Be7 {+0.05/20}",
                                  "1. e4 c5 {+0.40/11} 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 {+0.35/18}"};
  const char* const results[] = {"1-0", "0-1", "1/2-1/2", "*"};
  std::string pgn;
  for (int i = 0; i < count; ++i) {
    std::string movetext = openings[i % 3];
    movetext += " " + std::to_string(5 + i % 7) + ". h3 {-0." + std::to_string(i % 90 + 10) + "/" +
                std::to_string(i % 30) + "} h6 " + results[i % 4];
    pgn += Game("[WhiteElo \"" + std::to_string(2000 + i) + "\"]", movetext);
  }
  return pgn;
}

// The same records, once both buffers' records in memory are sorted.
inline void ExpectSameBuffers(const PgnBuffer& a, const PgnBuffer& b) { EXPECT_EQ(SortedRecords(a), SortedRecords(b)); }

class PgnFixture : public WalkFixture {
 protected:
  PgnReadReport Read(const std::string& pgn, PgnReadOptions options = {}) {
    const std::string path = folder.File("games.pgn");
    WriteBytes(path, pgn);
    return ReadPgnFile(s, buffer, path, options);
  }
  // The record of the position a game line (coordinate moves) reaches, if any.
  std::optional<PgnPositionRecord> RecordAfter(std::string_view line) const {
    return buffer.Find(ComputePositionHash(PositionAfter(line)));
  }
  std::array<std::int32_t, 4> Counts(std::string_view line) const {
    const std::optional<PgnPositionRecord> r = RecordAfter(line);
    EXPECT_NE(r, std::nullopt) << "no record after '" << line << "'";
    return r ? r->resultCounts : std::array<std::int32_t, 4>{-1, -1, -1, -1};
  }

  ScratchFolder folder;
  PgnBuffer buffer;
};

}  // namespace vbm::walktest
