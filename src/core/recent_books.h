// The last books opened or created, newest first, kept in settings.ini: "RecentFile" holds the
// newest (as it always has), "RecentFile2" .. "RecentFile5" the ones before it.
#pragma once

#include <string>
#include <vector>

namespace vbm {

inline constexpr std::size_t kRecentBookCount = 5;

// `path` first, then the others in their order without it; at most kRecentBookCount, no empty
// paths and no path twice.
std::vector<std::string> WithRecentBook(const std::vector<std::string>& recent, const std::string& path);

// The list from the settings, newest first.
std::vector<std::string> ReadRecentBooks();
// Puts `path` at the top of the list in the settings.
void RememberRecentBook(const std::string& path);

}  // namespace vbm
