// A PGN file read game by game: tag lines, then the movetext lines up to an empty line or the next
// game's first tag. Lines outside games are skipped.
#include "import/pgn_reader.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"
#include "chess/position.h"
#include "core/session.h"
#include "core/session_guards.h"
#include "import/pgn_line_reader.h"
#include "import/pgn_numbers.h"

namespace vbm {

namespace {

constexpr const char* kCannotLoadMessage = "ERROR: Couldn't load file!";
// Progress and pending events at most this often, so that the window costs no reading speed.
constexpr auto kReportInterval = std::chrono::milliseconds(50);
// A game's movetext is kept up to this size; a longer one is replayed up to here and cut short.
constexpr std::size_t kMaxMovetext = std::size_t{8} << 20;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view TrimBlanks(std::string_view text) { return TrimChars(text, kSpacesAndTabs); }

// The text between the first and the second double quote of a tag line; nothing when the line
// has no first quote.
std::optional<std::string_view> TagValue(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find('"', open + 1);
  return line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

std::int16_t ClampElo(double v) { return static_cast<std::int16_t>(RoundClamped(v, -32768, 32767)); }

// True when the FEN of a set-up tag is the standard initial position (the counters aside).
bool IsStandardStart(std::string_view fen) {
  const std::optional<Position> p = ParseFen(TrimBlanks(fen));
  if (!p) return false;
  Position start;
  start.SetStartPosition();
  return p->board == start.board && p->sideToMove == start.sideToMove && p->castlingRights == start.castlingRights &&
         p->epSquare == start.epSquare;
}

// What is known of one game while its lines are read.
struct GameInProgress {
  int tagResult = kUnknownResult;
  std::int16_t whiteElo = 0;
  std::int16_t blackElo = 0;
  bool setUp = false;  // starts from another position than the standard one
  std::string movetext;
  std::string lastLine;  // the last movetext line, for the result of an over-long movetext
  bool overLong = false;

  void Begin(int defaultElo) {
    tagResult = kUnknownResult;
    whiteElo = blackElo = ClampElo(defaultElo);
    setUp = false;
    movetext.clear();
    lastLine.clear();
    overLong = false;
  }

  void Tag(std::string_view line) {
    if (StartsWith(line, "[WhiteElo") || StartsWith(line, "[BlackElo")) {
      const std::optional<std::string_view> value = TagValue(line);
      const std::optional<double> elo = value ? ParsePgnNumber(*value) : std::nullopt;
      if (elo) (line[1] == 'W' ? whiteElo : blackElo) = ClampElo(*elo);
    } else if (StartsWith(line, "[Result")) {
      if (line.find("1-0") != std::string_view::npos) tagResult = kWhiteWon;
      if (line.find("0-1") != std::string_view::npos) tagResult = kBlackWon;
      if (line.find("1/2-1/2") != std::string_view::npos) tagResult = kDraw;
    } else if (StartsWith(line, "[FEN")) {
      const std::optional<std::string_view> value = TagValue(line);
      if (!value || !IsStandardStart(*value)) setUp = true;
    }
  }

  void AddMovetext(std::string_view line) {
    line = TrimBlanks(line);
    if (overLong || movetext.size() + line.size() + 1 > kMaxMovetext) {
      overLong = true;
      lastLine.assign(line);
      return;
    }
    if (!movetext.empty()) movetext += ' ';
    movetext.append(line);
  }

  // Takes the result off the end of the movetext; the smaller of it and the tag's result counts.
  int Result() {
    std::string& text = overLong ? lastLine : movetext;
    int movetextResult = kUnknownResult;
    const auto cut = [&](std::string_view mark, int result) {
      if (text.size() < mark.size() || text.compare(text.size() - mark.size(), mark.size(), mark) != 0) return false;
      text.resize(text.size() - mark.size());
      text.assign(TrimBlanks(text));
      movetextResult = result;
      return true;
    };
    if (!cut("1-0", kWhiteWon) && !cut("0-1", kBlackWon)) cut("1/2-1/2", kDraw);
    return std::min(tagResult, movetextResult);
  }
};

class ProgressThrottle {
 public:
  ProgressThrottle(Session& session, const PgnProgress& progress) : session_(session), progress_(progress) {}

  void Report(int percent, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < kReportInterval) return;
    last_ = now;
    if (progress_) progress_(1, percent);
    session_.frontEnd().ProcessPendingEvents();
  }

 private:
  Session& session_;
  const PgnProgress& progress_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

int Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(DivideRounded(done * 100, total));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

PgnReadReport ReadPgnFile(Session& session, PgnBuffer& buffer, const std::string& path,
                          const PgnReadOptions& options, const PgnProgress& progress) {
  PgnReadReport report;
  ScopedBusy busy(session);
  std::unique_ptr<std::FILE, FileCloser> file;
  std::int64_t length = 0;
  if (FileExists(path)) {
    std::error_code ec;
    length = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    if (!ec) file.reset(std::fopen(path.c_str(), "rb"));
  }
  if (!file) {
    session.frontEnd().ShowMessage(kCannotLoadMessage, Buttons::kOk);
    return report;
  }
  report.loaded = true;

  ProgressThrottle throttle(session, progress);
  throttle.Report(0, true);
  {
    ScopedBatch batch(session);
    LineReader lines(file.get());
    GameInProgress game;
    enum class State { kOutside, kTags, kMovetext } state = State::kOutside;

    const auto finishGame = [&] {
      const int result = game.Result();
      if (game.setUp) {
        report.setupSkipped += 1;
        return;
      }
      const GameReplay replay =
          ParseMovetext(session, buffer, game.movetext, result, game.whiteElo, game.blackElo, options, report);
      report.games += 1;
      if (replay.cutShort || game.overLong) report.cutShort += 1;
    };

    std::string_view line;
    while (lines.Next(line)) {
      if (state == State::kMovetext) {
        if (TrimBlanks(line).empty() || StartsWith(line, "[")) {
          finishGame();
          state = State::kOutside;
        } else {
          game.AddMovetext(line);
        }
      }
      if (state == State::kOutside) {
        if (StartsWith(line, "[")) {
          game.Begin(options.defaultElo);
          game.Tag(line);
          state = State::kTags;
        }
      } else if (state == State::kTags) {
        if (StartsWith(line, "[")) {
          game.Tag(line);
        } else if (StartsWith(line, "1.")) {
          game.AddMovetext(line);
          state = State::kMovetext;
        } else if (!TrimBlanks(line).empty()) {
          state = State::kOutside;  // movetext that does not begin with move 1: the game is skipped
        }
      }
      throttle.Report(Percent(lines.bytesRead(), length), false);
    }
    if (state == State::kMovetext) finishGame();
  }
  buffer.Seal();
  if (report.bookFull) session.frontEnd().ShowMessage(kFullBookMessage, Buttons::kOk);
  throttle.Report(100, true);
  // New entries may belong to the position on the board.
  if (session.displayUpdatesOn) session.GenerateMoves();
  return report;
}

}  // namespace vbm
