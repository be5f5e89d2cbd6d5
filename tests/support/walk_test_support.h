// Shared by the walk, analysis and import tests: a session at the start position with display updates
// on, helpers that build books from game lines, find entries by line, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/run_analysis.h"
#include "chess/hash.h"
#include "chess/moves.h"
#include "support/scripted_front_end.h"
#include "core/session.h"
#include "support/book_builders.h"
#include "support/position_helpers.h"
#include "support/temp_folder.h"

namespace vbm::walktest {

using test::BuildBreadthFirstBook;
using test::PositionAfter;
using test::RawEntry;
using test::Snapshot;

// The key of `move` (coordinate text, castling e1g1) played after `line`.
inline EntryKey KeyAfter(std::string_view line, std::string_view move) {
  const Position pos = PositionAfter(line);
  const auto parsed = ParseGameLine(move);
  EXPECT_TRUE(parsed && parsed->size() == 1) << move;
  const Move m = parsed->front();
  const int to = StoredCastlingTarget(pos, m.from, m.to);
  return MakeEntryKey(ComputePositionHash(pos), ComputeMoveHash(pos, MoveWord(m.from, to, m.promotion)));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One 6-byte export record.
inline std::string Record(std::uint16_t word, std::int16_t value = 0, std::uint8_t flags = 0, std::uint8_t weight = 0) {
  const auto v = static_cast<std::uint16_t>(value);
  const char r[6] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8), static_cast<char>(v & 0xFF),
                     static_cast<char>(v >> 8),      static_cast<char>(flags),     static_cast<char>(weight)};
  return std::string(r, 6);
}

// A fresh folder under the system's temporary folder, removed with the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vbm_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Unique per process: the same test may run in another build at the same time.
    path_ = test::MakeUniqueTempFolder(name + "_");
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Names of everything in the folder, to catch left-over temporary files.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

class WalkFixture : public ::testing::Test {
 protected:
  explicit WalkFixture(std::int32_t capacity = 10000) : s(fe, capacity) { s.ReadFen(); }

  // Stores every move of the line in the book, then returns to the start position.
  void AddLine(std::string_view line) {
    s.SetGameText(std::string(line));
    s.ApplyGameLine();
    ASSERT_EQ(s.gameLine(), line);
    ToStart();
  }
  void ToStart() {
    s.SetFenText(std::string(kStartFen));
    s.ReadFen();
  }
  void GoTo(std::string_view line) {
    s.SetGameText(std::string(line));
    s.ApplyGameLine();
  }
  BookEntry& Entry(std::string_view line, std::string_view move) {
    const std::int32_t i = s.book().FindEntry(KeyAfter(line, move));
    EXPECT_GE(i, 0) << "no entry for " << move << " after '" << line << "'";
    static BookEntry none{};
    return i >= 0 ? s.run().writableBook()[i] : none;
  }
  bool HasEntry(std::string_view line, std::string_view move) { return s.book().FindEntry(KeyAfter(line, move)) >= 0; }

  // Runs the request and returns what it appended to the analysis text.
  std::string Execute(const AnalysisRequest& request, AnalysisResult* result = nullptr) {
    const std::size_t before = s.view().analysis.text.size();
    const AnalysisResult r = ExecuteAnalysis(s, request);
    if (result) *result = r;
    return s.view().analysis.text.substr(before);
  }
  std::string Execute(AnalysisOperation operation) {
    AnalysisRequest request;
    request.operation = operation;
    return Execute(request);
  }
  // The menu command with scripted answers; returns what it appended.
  // What the menu command appended, without the first line that names the run (kept in
  // runName) and the summary line that ends a Remove Orphans (kept in runSummary).
  std::string Run(AnalysisOperation operation) {
    const std::size_t before = s.view().analysis.text.size();
    RunAnalysis(s, operation);
    std::string out = s.view().analysis.text.substr(before);
    runName.clear();
    runSummary.clear();
    if (out.empty()) return out;
    const std::size_t nameEnd = out.find('\n');
    runName = out.substr(0, nameEnd);
    out.erase(0, nameEnd == std::string::npos ? out.size() : nameEnd + 1);
    if (operation == AnalysisOperation::kRemoveOrphans && out.size() > 1) {
      const std::size_t summaryStart = out.rfind('\n', out.size() - 2) + 1;
      runSummary = out.substr(summaryStart, out.size() - summaryStart - 1);
      out.erase(summaryStart);
    }
    return out;
  }
  std::string runName;
  std::string runSummary;

  static std::string Report(int leaves) {
    return "\nAnalysis finished!\nLeafNodeCount: " + std::to_string(leaves) + "\n\n\n";
  }

  ScriptedFrontEnd fe;
  Session s;
};

}  // namespace vbm::walktest
