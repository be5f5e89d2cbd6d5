// Where the program keeps its files, and the one test of whether a path names a readable file.
// Standard library only: every layer above may use it.
#pragma once

#include <string>

namespace vbm {

// Folder overrides for portable use and tests: when set (non-empty), both the settings and the
// default book live in this folder. The environment variable VBM_HOME sets it too.
void SetHomeFolderOverride(std::string folder);

// Where settings.ini lives: the override, else $XDG_CONFIG_HOME/VodirozBookManager, else
// ~/.config/VodirozBookManager. Created on first write.
std::string ConfigFolder();
// Where the proposed new book lives: the override, else $XDG_DATA_HOME/VodirozBookManager, else
// ~/.local/share/VodirozBookManager. Ends without a separator.
std::string DataFolder();

// False for an empty path, a path ending in a separator, a folder or anything but a plain file.
bool FileExists(const std::string& path);

}  // namespace vbm
