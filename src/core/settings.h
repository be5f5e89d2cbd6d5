// settings.ini (section "VodirozBookManager", keys "RecentFile" and "EnginePath"), kept in the
// configuration folder of platform/paths.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/paths.h"

namespace vbm {

inline constexpr std::string_view kSettingsSection = "VodirozBookManager";
inline constexpr std::string_view kSettingsFileName = "settings.ini";
inline constexpr std::string_view kDefaultBookName = "NewBook.cob";

std::string SettingsPath();

// The value of `key` in the section, or `fallback` when the key or the file is missing. At most
// 255 characters come back; trailing blanks are dropped.
std::string ReadSetting(std::string_view key, std::string_view fallback);
// Stores the value, creating the file, its folder or the section as needed; other lines are kept.
void WriteSetting(std::string_view key, std::string_view value);

}  // namespace vbm
