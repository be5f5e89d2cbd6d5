#include "core/recent_books.h"

#include <algorithm>

#include "core/settings.h"

namespace vbm {
namespace {

// "RecentFile" for the newest, then "RecentFile2" and on.
std::string RecentKey(std::size_t i) { return i == 0 ? "RecentFile" : "RecentFile" + std::to_string(i + 1); }

void AddOnce(std::vector<std::string>& list, const std::string& path) {
  if (list.size() < kRecentBookCount && !path.empty() && std::find(list.begin(), list.end(), path) == list.end()) {
    list.push_back(path);
  }
}

}  // namespace

std::vector<std::string> WithRecentBook(const std::vector<std::string>& recent, const std::string& path) {
  std::vector<std::string> list;
  AddOnce(list, path);
  for (const std::string& p : recent) AddOnce(list, p);
  return list;
}

std::vector<std::string> ReadRecentBooks() {
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < kRecentBookCount; ++i) stored.push_back(ReadSetting(RecentKey(i), ""));
  return WithRecentBook(stored, "");
}

void RememberRecentBook(const std::string& path) {
  std::vector<std::string> list = WithRecentBook(ReadRecentBooks(), path);
  // "RecentFile" takes the path as given, as Open and New have always written it.
  if (path.empty()) list.insert(list.begin(), path);
  list.resize(std::min(list.size(), kRecentBookCount));
  for (std::size_t i = 0; i < kRecentBookCount; ++i) {
    const std::string value = i < list.size() ? list[i] : std::string();
    // Keys that were never used stay out of the file.
    if (i > 0 && value.empty() && ReadSetting(RecentKey(i), "").empty()) continue;
    WriteSetting(RecentKey(i), value);
  }
}

}  // namespace vbm
