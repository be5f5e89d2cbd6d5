// settings.ini (section "VodirozBookManager", keys "RecentFile" and "EnginePath") and the
// per-user folders that stand in for the program's own folder.
#pragma once

#include <string>
#include <string_view>

namespace vbm {

inline constexpr std::string_view kSettingsSection = "VodirozBookManager";
inline constexpr std::string_view kSettingsFileName = "settings.ini";
inline constexpr std::string_view kDefaultBookName = "NewBook.cob";

// Folder overrides for portable use and tests: when set (non-empty), both the settings and the
// default book live in this folder. The environment variable VBM_HOME sets it too.
void SetHomeFolderOverride(std::string folder);

// Where settings.ini lives: the override, else $XDG_CONFIG_HOME/VodirozBookManager, else
// ~/.config/VodirozBookManager. Created on first write.
std::string ConfigFolder();
// Where the proposed new book lives: the override, else $XDG_DATA_HOME/VodirozBookManager, else
// ~/.local/share/VodirozBookManager. Ends without a separator.
std::string DataFolder();
std::string SettingsPath();

// The value of `key` in the section, or `fallback` when the key or the file is missing. At most
// 255 characters come back; trailing blanks are dropped.
std::string ReadSetting(std::string_view key, std::string_view fallback);
// Stores the value, creating the file, its folder or the section as needed; other lines are kept.
void WriteSetting(std::string_view key, std::string_view value);

// False for an empty path, a path ending in a separator, a folder or anything but a plain file.
bool FileExists(const std::string& path);

}  // namespace vbm
