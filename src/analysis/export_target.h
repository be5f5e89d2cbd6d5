// The path prompt of the exports (the export file and the Polyglot book): a file name in the data
// folder as its default answer, and a question before an existing file is replaced.
#pragma once

#include <optional>
#include <string>

#include "core/front_end.h"

namespace vbm {

inline constexpr const char* kReplaceFileQuestion = "File exists. Replace it?";

struct ExportTarget {
  std::string path;
  bool replace = false;  // the user chose to replace the file at `path`
};

// Asks for the path with `defaultName` in the data folder as the default answer. For a path where
// a file exists the user is asked whether to replace it: Yes gives the path to be replaced, No
// asks for the path again (with that path as the default). Nothing when a prompt is cancelled.
std::optional<ExportTarget> AskExportTarget(FrontEnd& fe, PathPurpose purpose, const std::string& defaultName);

}  // namespace vbm
