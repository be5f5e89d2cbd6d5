// Lines are read in blocks; a game is its tag lines, then its movetext lines up to an empty line
// or the next game's first tag. Lines outside games are skipped. Games are replayed in batches,
// several at once, and their steps handed on in the order of the batches.
#include "import/pgn/pgn_read_ahead.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "chess/position.h"
#include "import/import_errors.h"
#include "import/pgn/pgn_game_filter.h"
#include "import/pgn/pgn_line_reader.h"
#include "import/pgn/pgn_numbers.h"
#include "import/pgn/pgn_range.h"
#include "platform/text.h"

namespace vbm {

namespace {

// A game's movetext is kept up to this size; a longer one is replayed up to here and cut short.
constexpr std::size_t kMaxMovetext = std::size_t{8} << 20;
// Games are handed to the replaying threads in batches of about this much movetext (or this many
// games), and so many batches are under way at most.
constexpr std::size_t kBatchBytes = std::size_t{1} << 15;
constexpr std::size_t kBatchGames = 1024;
constexpr std::uint64_t kMostBatchesInFlight = 4;
constexpr unsigned kMostReplayingThreads = 4;
// Of an over-long movetext's last line only this much of the end is kept, for its result.
constexpr std::size_t kKeptLineEnd = 64;
// So many bytes at the start of the data are looked at for control characters that text lacks.
constexpr std::int64_t kSniffedBytes = 4096;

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

// Whether a game's movetext starts at move 1: comments ({...}, also over several lines), NAGs
// ($12) and blanks may come before "1." (or "1 ."); anything else starts it elsewhere.
class MovetextStart {
 public:
  enum class Verdict { kMoveOne, kElsewhere, kOpen };  // kOpen: nothing but comments and NAGs yet

  void Reset() { inComment_ = false; }

  Verdict Scan(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
      if (inComment_) {
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) return Verdict::kOpen;
        inComment_ = false;
        i = close + 1;
        continue;
      }
      const char c = text[i++];
      if (c == ' ' || c == '\t') continue;
      if (c == '{') {
        inComment_ = true;
      } else if (c == '$') {
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
      } else {
        if (c != '1') return Verdict::kElsewhere;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        return i < n && text[i] == '.' ? Verdict::kMoveOne : Verdict::kElsewhere;
      }
    }
    return Verdict::kOpen;
  }

 private:
  bool inComment_ = false;
};

// What is known of one game while its lines are read.
struct GameInProgress {
  int tagResult = kUnknownResult;
  std::int16_t whiteElo = 0;
  std::int16_t blackElo = 0;
  bool whiteEloKnown = false;
  bool blackEloKnown = false;
  bool setUp = false;  // starts from another position than the standard one
  std::optional<double> seconds;
  PgnDate date;
  PgnDate utcDate;
  std::string movetext;
  std::string lastLine;  // the last movetext line, for the result of an over-long movetext
  bool overLong = false;

  void Begin(int defaultElo) {
    tagResult = kUnknownResult;
    whiteElo = blackElo = ClampElo(defaultElo);
    whiteEloKnown = blackEloKnown = false;
    setUp = false;
    seconds.reset();
    date = utcDate = PgnDate{};
    movetext.clear();
    lastLine.clear();
    overLong = false;
  }

  void Tag(std::string_view line) {
    if (StartsWith(line, "[WhiteElo") || StartsWith(line, "[BlackElo")) {
      const std::optional<std::string_view> value = TagValue(line);
      const std::optional<double> elo = value ? ParsePgnNumber(*value) : std::nullopt;
      if (elo) {
        (line[1] == 'W' ? whiteElo : blackElo) = ClampElo(*elo);
        (line[1] == 'W' ? whiteEloKnown : blackEloKnown) = true;
      }
    } else if (StartsWith(line, "[Result")) {
      if (line.find("1-0") != std::string_view::npos) tagResult = kWhiteWon;
      if (line.find("0-1") != std::string_view::npos) tagResult = kBlackWon;
      if (line.find("1/2-1/2") != std::string_view::npos) tagResult = kDraw;
    } else if (StartsWith(line, "[FEN")) {
      const std::optional<std::string_view> value = TagValue(line);
      if (!value || !IsStandardStart(*value)) setUp = true;
    } else if (StartsWith(line, "[TimeControl ")) {
      if (const std::optional<std::string_view> value = TagValue(line)) seconds = EstimatedSeconds(*value);
    } else if (StartsWith(line, "[Date ")) {
      if (const std::optional<std::string_view> value = TagValue(line)) date = ParsePgnDate(*value);
    } else if (StartsWith(line, "[UTCDate ")) {
      if (const std::optional<std::string_view> value = TagValue(line)) utcDate = ParsePgnDate(*value);
    }
  }

  // The game's year for the statistics: Date's, else UTCDate's; 0 when neither gives one.
  std::uint16_t Year() const {
    const int year = date.year != 0 ? date.year : utcDate.year;
    return year > 0 && year <= 65535 ? static_cast<std::uint16_t>(year) : 0;
  }

  // The filters' verdict, once the result is known.
  GameFilter Filter(const PgnReadOptions& options, int result) const {
    GameTags tags;
    tags.result = result;
    tags.whiteElo = whiteElo;
    tags.blackElo = blackElo;
    tags.seconds = seconds;
    tags.date = date.year != 0 ? date : utcDate;
    return FilterGame(options, tags);
  }

  // A movetext line, or a piece of one (`first`: it begins the line; `last`: it ends it). Lines are
  // joined with a space, the pieces of one line as they are: a move may be cut between two.
  void AddMovetext(std::string_view piece, bool first, bool last) {
    if (first) piece.remove_prefix(std::min(piece.find_first_not_of(kSpacesAndTabs), piece.size()));
    const std::size_t joint = first && !movetext.empty() ? 1 : 0;
    if (!overLong && movetext.size() + joint + piece.size() > kMaxMovetext) {
      overLong = true;
      // A move cut at the end of the piece before must not be read as a shorter one.
      if (!first) {
        const std::size_t blank = movetext.find_last_of(kSpacesAndTabs);
        movetext.resize(blank == std::string::npos ? 0 : blank);
      }
    }
    if (overLong) {
      // Only the end of the last line is kept: the result is read from there.
      if (first) lastLine.clear();
      lastLine.append(piece);
      if (lastLine.size() > kKeptLineEnd) lastLine.erase(0, lastLine.size() - kKeptLineEnd);
      if (last) lastLine.assign(TrimBlanks(lastLine));
      return;
    }
    if (joint != 0) movetext += ' ';
    movetext.append(piece);
    // The blanks at the end of a line may have come with the piece before its last.
    if (last) movetext.erase(movetext.find_last_not_of(kSpacesAndTabs) + 1);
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

}  // namespace

PgnReadAhead::PgnReadAhead(ByteSource& source, const PgnReadOptions& options, std::int64_t begin, std::int64_t end)
    : source_(source), options_(options), begin_(begin), end_(end) {
  // The reading thread gathers games at several times the speed they are replayed. The thread
  // that records the steps replays too while it would wait, so it counts as one of the cores.
  const unsigned replaying = std::clamp(std::thread::hardware_concurrency(), 2u, kMostReplayingThreads + 1) - 1;
  try {
    threads_.emplace_back([this] { Read(); });
    for (unsigned i = 0; i < replaying; ++i) threads_.emplace_back([this] { Replay(); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

PgnReadAhead::~PgnReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PgnReadAhead::Fail() {
  {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    stop_ = true;
  }
  changed_.notify_all();
}

bool PgnReadAhead::Next(std::vector<GameOp>& ops, std::int64_t& bytesRead) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (failure_) std::rethrow_exception(failure_);
    if (ready_.count(delivered_) > 0 || (readingDone_ && delivered_ == submitted_)) break;
    if (waiting_.empty()) {
      changed_.wait(lock);
      continue;
    }
    // The block due is still being replayed: rather than wait, this thread replays the next batch
    // itself, so that the recording thread's idle time goes to the replaying.
    const std::uint64_t number = waiting_.begin()->first;
    const Batch batch = std::move(waiting_.begin()->second);
    waiting_.erase(waiting_.begin());
    lock.unlock();
    Block block = ReplayBatch(batch);
    lock.lock();
    ready_.emplace(number, std::move(block));
  }
  const auto it = ready_.find(delivered_);
  if (it == ready_.end()) return false;
  ops.swap(it->second.ops);
  bytesRead = it->second.bytesRead;
  ready_.erase(it);
  ++delivered_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool PgnReadAhead::Submit(Batch& batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return submitted_ - delivered_ < kMostBatchesInFlight || stop_; });
  if (stop_) return false;
  waiting_.emplace(submitted_++, std::move(batch));
  lock.unlock();
  changed_.notify_all();
  batch = Batch{};
  return true;
}

PgnReadAhead::Block PgnReadAhead::ReplayBatch(const Batch& batch) const {
  Block block;
  block.bytesRead = batch.bytesRead;
  for (const GameText& game : batch.games) {
    if (game.setUp) {
      block.ops.emplace_back().kind = GameOp::Kind::kSetUpGame;
      continue;
    }
    if (game.noMoveOne) {
      block.ops.emplace_back().kind = GameOp::Kind::kNoMoveOne;
      continue;
    }
    if (game.filter != GameFilter::kNone) {
      GameOp& op = block.ops.emplace_back();
      op.kind = GameOp::Kind::kFilteredGame;
      op.result = static_cast<std::uint8_t>(game.filter);
      continue;
    }
    const std::size_t header = block.ops.size();
    GameOp& op = block.ops.emplace_back();
    op.kind = GameOp::Kind::kGame;
    op.result = game.result;
    op.whiteElo = game.whiteElo;
    op.blackElo = game.blackElo;
    op.game = {game.year, game.whiteEloKnown, game.blackEloKnown};
    const GameReplay replay = TrackMovetext(game.movetext, options_, block.ops);
    block.ops[header].cutShort = replay.cutShort || game.overLong;
  }
  return block;
}

void PgnReadAhead::Replay() {
  try {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || stop_ || readingDone_; });
      if (stop_ || waiting_.empty()) return;
      const std::uint64_t number = waiting_.begin()->first;
      Batch batch = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
      lock.unlock();

      Block block = ReplayBatch(batch);
      lock.lock();
      ready_.emplace(number, std::move(block));
      lock.unlock();
      changed_.notify_all();
    }
  } catch (...) {
    Fail();
  }
}

void PgnReadAhead::Read() {
  try {
    LineReader lines(source_);
    GameInProgress game;
    MovetextStart start;
    std::int64_t gamesBegun = 0;
    // kOpening: the movetext so far is comments and NAGs only, so where it starts is not known yet.
    enum class State { kOutside, kTags, kOpening, kMovetext } state = State::kOutside;
    Batch batch;
    std::size_t batchBytes = 0;
    std::int64_t sniffed = 0;

    const auto finishGame = [&] {
      GameText& text = batch.games.emplace_back();
      text.result = static_cast<std::uint8_t>(game.Result());
      text.setUp = game.setUp;
      if (game.setUp) return;
      text.filter = game.Filter(options_, text.result);
      if (text.filter != GameFilter::kNone) return;
      text.whiteElo = game.whiteElo;
      text.blackElo = game.blackElo;
      text.whiteEloKnown = game.whiteEloKnown;
      text.blackEloKnown = game.blackEloKnown;
      text.year = game.Year();
      text.overLong = game.overLong;
      text.movetext.swap(game.movetext);
      batchBytes += text.movetext.size();
    };

    // A game not read for where its movetext starts is counted all the same.
    const auto skipGame = [&] {
      batch.games.emplace_back().noMoveOne = true;
      state = State::kOutside;
    };
    // A movetext line (or piece) while its start is not known: it decides, or leaves it open.
    const auto openingText = [&](std::string_view text, bool first, bool last) {
      game.AddMovetext(text, first, last);
      switch (start.Scan(text)) {
        case MovetextStart::Verdict::kMoveOne: state = State::kMovetext; break;
        case MovetextStart::Verdict::kElsewhere: skipGame(); break;
        case MovetextStart::Verdict::kOpen: state = State::kOpening; break;
      }
    };

    // A range ends before the first game that starts at or after its end.
    const bool bounded = end_ != std::numeric_limits<std::int64_t>::max();
    GameStartTracker starts;
    std::int64_t lineOffset = begin_;
    bool running = true;
    std::string_view line;
    bool continued = false;  // the piece before did not end its line: this one goes on with it
    // A range without a game start before its end has nothing to read.
    while (running && begin_ < end_ && lines.Next(line)) {
      const bool first = !continued;
      continued = lines.lineGoesOn();
      if (sniffed < kSniffedBytes) {
        const std::string_view head = line.substr(0, static_cast<std::size_t>(kSniffedBytes - sniffed));
        looksBinary_ = looksBinary_ || HoldsControlBytes(head);
        sniffed += static_cast<std::int64_t>(line.size()) + 1;
      }
      if (bounded) {
        // Games start at whole lines: the rest of a long line is never a start.
        if (first && starts.StartsGame(line) && lineOffset >= end_) break;
        if (!continued) lineOffset = begin_ + lines.bytesRead();
      }
      if (!first) {
        // The rest of a long line: more movetext, or the rest of a tag or of a line outside games.
        if (state == State::kMovetext) {
          game.AddMovetext(line, false, !continued);
        } else if (state == State::kOpening) {
          openingText(line, false, !continued);
        }
        continue;
      }
      if (state == State::kMovetext) {
        if (TrimBlanks(line).empty() || StartsWith(line, "[")) {
          finishGame();
          state = State::kOutside;
        } else {
          game.AddMovetext(line, true, !continued);
        }
      } else if (state == State::kOpening) {
        // Blank lines may stand between the comments and the moves; the next game's tags end it.
        if (StartsWith(line, "[")) {
          skipGame();
        } else if (!TrimBlanks(line).empty()) {
          openingText(line, true, !continued);
        }
      }
      if (state == State::kOutside) {
        if (StartsWith(line, "[")) {
          game.Begin(options_.defaultElo);
          game.Tag(line);
          state = State::kTags;
          ++gamesBegun;
        }
      } else if (state == State::kTags) {
        if (StartsWith(line, "[")) {
          game.Tag(line);
        } else if (StartsWith(line, "1.")) {
          game.AddMovetext(line, true, !continued);
          state = State::kMovetext;
        } else if (!TrimBlanks(line).empty()) {
          // Comments or NAGs before move 1, or a movetext that starts elsewhere (skipped).
          start.Reset();
          openingText(line, true, !continued);
        }
      }
      if (batchBytes >= kBatchBytes || batch.games.size() >= kBatchGames) {
        batch.bytesRead = lines.sourceOffset();
        running = Submit(batch);
        batchBytes = 0;
      }
    }
    // Data that ended early leaves the game it ended in out: its last line may be cut.
    sawData_ = sniffed > 0;
    if (lines.failed()) {
      earlyEnd_.reason = lines.error();
      earlyEnd_.game = gamesBegun;
      earlyEnd_.insideGame = state != State::kOutside;
    } else if (running && state == State::kMovetext) {
      finishGame();
    } else if (running && (state == State::kTags || state == State::kOpening)) {
      skipGame();  // tags with no movetext after them, or a movetext of comments only
    }
    if (running && !batch.games.empty()) {
      batch.bytesRead = lines.sourceOffset();
      Submit(batch);
    }
  } catch (...) {
    Fail();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    readingDone_ = true;
  }
  changed_.notify_all();
}

}  // namespace vbm
