// cut-pgn: one PGN stream (a compressed file decompressed once, as it is read) cut at game starts
// into zstd shards that other processes read while the cutting goes on.
#include <charconv>
#include <cstdio>
#include <string>

#include "command_support.h"
#include "import/pgn/pgn_shard_cutter.h"
#include "pgn_options.h"
#include "platform/decompressing_source.h"

namespace vbm::cli {

namespace {

// The same text is printed after every usage failure of cut-pgn and is registered below as the
// command's help, so the ranges it states are the ones RunCutPgn checks.
std::string CutUsage() {
  return "Usage: booktool cut-pgn FILE --out-dir FOLDER [--shard-bytes N] [--level L]\n"
         "                       [--threads N]\n"
         "\n"
         "Reads FILE (\"-\": standard input; gzip, bzip2, xz or zstd are decompressed as they\n"
         "are read) and cuts it into FOLDER/shard-NNNNNN.pgn.zst, each about N bytes of PGN\n"
         "and ending just before a game starts, so that pgn-stats on every shard records\n"
         "what it records on FILE. Each shard's path is printed on its own line as soon as\n"
         "the shard is whole (it appears under its name only then). When FILE cannot be\n"
         "read to its end, the message names it, the shards are removed and the exit\n"
         "status is 1.\n"
         "\n"
         "Options:\n"
         "  --out-dir FOLDER   an existing folder for the shards\n"
         "  --shard-bytes N    PGN bytes of a shard before it ends at the next game\n"
         "                     (default 67108864)\n"
         "  --level L          zstd level of the shards, -7..19 (default 1: fast)\n"
         "  --threads N        compress on N threads besides the cutting one, 0..64\n"
         "                     (default 0)\n";
}

int RunCutPgn(const Arguments& args, CliFrontEnd&) {
  PgnCutOptions options;
  options.folder = *args.Value("out-dir");
  if (const std::optional<std::string> text = args.Value("shard-bytes")) {
    const char* end = text->data() + text->size();
    // from_chars parses into whatever integer type shardBytes has; the check below rejects
    // trailing text ("64M" stops at 'M', so at != end), out-of-range values (ec is
    // result_out_of_range) and anything below 1.
    const auto [at, ec] = std::from_chars(text->data(), end, options.shardBytes);
    if (ec != std::errc() || at != end || options.shardBytes < 1) {
      return UsageFailure("cut-pgn", "--shard-bytes must be a whole number of bytes, at least 1", CutUsage());
    }
  }
  std::string error;
  // Both options share one error string and the check stops at the first bad one, so only that one
  // is reported.
  if (!NumberOption(args, "level", -7, 19, options.level, error) ||
      !NumberOption(args, "threads", 0, 64, options.threads, error)) {
    return UsageFailure("cut-pgn", error, CutUsage());
  }
  const std::string& path = args.positional[0];
  std::unique_ptr<ByteSource> raw;
  // "-" reads standard input; a named file is opened first, so that an open failure is reported
  // with its path before decompression is set up.
  if (path == "-") {
    raw = StandardInputSource();
  } else {
    auto file = std::make_unique<FileSource>(path);
    if (!file->ok()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), file->error().c_str());
      return kExitFailure;
    }
    raw = std::move(file);
  }
  // The cutter only ever sees the decompressed bytes.
  std::unique_ptr<ByteSource> source = Decompressed(std::move(raw));
  // The callback prints each finished shard's path and flushes at once, so a reading process sees
  // the path as soon as the shard is whole; it returns whether the flush succeeded.
  const PgnCutReport report = CutPgnIntoShards(*source, options, [](const std::string& shard) {
    std::printf("%s\n", shard.c_str());
    return std::fflush(stdout) == 0;
  });
  // A non-empty report.error is the only failure checked; "-" is written out as "standard input"
  // in the message.
  if (!report.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", path == "-" ? "standard input" : path.c_str(), report.error.c_str());
    return kExitFailure;
  }
  return kExitSuccess;
}

// Registered during static initialisation: out-dir, shard-bytes, level and threads all take a
// value, and FILE is the single positional argument that RunCutPgn reads.
const CommandRegistrar kCutPgn{
    Command{"cut-pgn",
            "cut one PGN stream at game starts into compressed shards",
            CutUsage(),
            {{"out-dir", true, true}, {"shard-bytes", true}, {"level", true}, {"threads", true}},
            1,
            1,
            RunCutPgn}};

}  // namespace

}  // namespace vbm::cli
