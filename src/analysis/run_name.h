// The first line an analysis run writes, naming itself (for example "MiniMax, jump 50"), and the
// summary line of Remove Orphans, so that runs appended one after another can be told apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/run_analysis.h"

namespace vbm {

// The operation's menu caption with its input, and the game line it starts from when there is one.
std::string AnalysisRunName(const AnalysisRequest& request, const std::string& gameLine);

// "Remove Orphans: 120 entries reached, 5 orphans removed, 115 entries left".
std::string RemoveOrphansSummary(const AnalysisResult& result, std::int32_t entriesLeft);

}  // namespace vbm
