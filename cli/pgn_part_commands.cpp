// merge-parts: part files of PGN statistics summed into one, whole or a slice of the key space.
#include <cstdio>
#include <string>
#include <vector>

#include "command_support.h"
#include "import/pgn/pgn_part_file.h"
#include "pgn_options.h"

namespace vbm::cli {

namespace {

std::string MergePartsUsage() {
  return "Usage: booktool merge-parts OUT PART... [--buckets N --bucket I]\n"
         "\n"
         "Merges part files of PGN statistics (pgn-stats --out, merge-parts) into the\n"
         "part OUT: the records of equal positions are summed, the new moves united.\n"
         "The parts are read as streams, so memory does not grow with their number or\n"
         "size. Every part must have been read with the same reading options, the\n"
         "parts of one PGN file at one size of it and, with --only-existing, against\n"
         "one book; a part read otherwise, of another format version or damaged is\n"
         "refused with its name, and OUT is not written. OUT appears only when it is\n"
         "whole.\n"
         "\n"
         "Options:\n"
         "  --buckets N   cut the keys into N buckets (1..65536) ...\n"
         "  --bucket I    ... and keep only those of bucket I (0..N-1), so that several\n"
         "                merges can each take a slice of the keys\n";
}

// count 1 with index 0 is the default, a single bucket that covers the whole key space.
int RunMergeParts(const Arguments& args, CliFrontEnd&) {
  KeyBucket bucket;
  int count = 1;
  int index = 0;
  std::string error;
  // Each number is first range-checked alone; the rule below then ties the two together.
  if (!NumberOption(args, "buckets", 1, 1 << 16, count, error) ||
      !NumberOption(args, "bucket", 0, (1 << 16) - 1, index, error)) {
    return UsageFailure("merge-parts", error, MergePartsUsage());
  }
  if (args.Has("bucket") != args.Has("buckets") || index >= count) {
    return UsageFailure("merge-parts", "--buckets N and --bucket I go together, with I below N", MergePartsUsage());
  }
  bucket.count = static_cast<std::uint32_t>(count);
  bucket.index = static_cast<std::uint32_t>(index);
  // positional[0] is OUT and the rest are the parts; parts.front() below needs at least one PART
  // after OUT.
  const std::vector<std::string> parts(args.positional.begin() + 1, args.positional.end());
  // The first part names the reading options every other part must share.
  PgnPartReader first;
  // The first part is opened here only to read its options text; an open failure is printed with
  // the reader's own message.
  if (!first.Open(parts.front(), nullptr)) {
    std::fputs((first.error() + "\n").c_str(), stderr);
    return kExitFailure;
  }
  const std::string optionsText = first.optionsText();
  // error is empty again here because the option checks passed; when MergeParts fails, its message
  // goes to stderr as it is and the exit status is failure.
  if (!MergeParts(parts, parts, args.positional[0], optionsText, &optionsText, error, bucket, true)) {
    std::fputs((error + "\n").c_str(), stderr);
    return kExitFailure;
  }
  return kExitSuccess;
}

// Both options take a value; the registration allows from 2 up to 1 << 20 positional arguments
// (OUT and the parts).
const CommandRegistrar kMergeParts{Command{"merge-parts",
                                           "sum part files of PGN statistics into one",
                                           MergePartsUsage(),
                                           {{"buckets", true}, {"bucket", true}},
                                           2,
                                           1 << 20,
                                           RunMergeParts}};

}  // namespace

}  // namespace vbm::cli
