// The summary line of an import, for example
// "Algebraic import: 12 lines read, 40 moves stored, 35 new entries, 2 moves skipped".
#pragma once

#include <string>

#include "import/binary_import.h"

namespace vbm {

enum class ImportKind { kAlgebraic, kBinary };

std::string ImportSummaryText(ImportKind kind, const ImportCounts& counts);

}  // namespace vbm
