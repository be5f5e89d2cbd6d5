#include "core/settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace vbm {

namespace {

constexpr std::size_t kMaxSettingLength = 255;  // a 256-character buffer with its terminator

bool IsBlank(char c) { return kAllBlanks.find(c) != std::string_view::npos; }

std::string_view Trim(std::string_view s) { return TrimChars(s, kAllBlanks); }

// Section and key names match regardless of case, as INI readers usually treat them.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The name of a "[Section]" line; false when the line is no section header.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// The key of a "key=value" line; false for anything else.
bool KeyOfLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  return !key.empty();
}

std::string Cut(std::string_view value) {
  value = value.substr(0, std::min(value.size(), kMaxSettingLength));
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return std::string(value);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  // Only a plain file is read: opening a named pipe would wait for a writer for ever.
  if (!FileExists(path)) return lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

std::string SettingsPath() { return ConfigFolder() + "/" + std::string(kSettingsFileName); }

std::string ReadSetting(std::string_view key, std::string_view fallback) {
  bool inSection = false;
  for (const std::string& line : ReadLines(SettingsPath())) {
    std::string_view name;
    if (SectionName(line, name)) {
      inSection = SameName(name, kSettingsSection);
      continue;
    }
    std::string_view lineKey;
    std::string_view value;
    if (inSection && KeyOfLine(line, lineKey, value) && SameName(lineKey, Trim(key))) return Cut(value);
  }
  return Cut(fallback);
}

void WriteSetting(std::string_view key, std::string_view value) {
  const std::string path = SettingsPath();
  std::vector<std::string> lines = ReadLines(path);

  // A line break inside the value would start a new line of the file.
  value = value.substr(0, std::min(value.find_first_of("\r\n"), value.size()));
  const std::string newLine = std::string(Trim(key)) + "=" + std::string(value);

  bool inSection = false;
  bool sectionSeen = false;
  bool written = false;
  std::size_t insertAt = lines.size();  // after the last non-blank line of the section
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    std::string_view name;
    if (SectionName(lines[i], name)) {
      if (inSection) break;  // the section ended without the key
      inSection = SameName(name, kSettingsSection);
      if (inSection) {
        sectionSeen = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    std::string_view lineKey;
    std::string_view oldValue;
    if (KeyOfLine(lines[i], lineKey, oldValue) && SameName(lineKey, Trim(key))) {
      lines[i] = newLine;
      written = true;
    } else if (!Trim(lines[i]).empty()) {
      insertAt = i + 1;
    }
  }
  if (!written) {
    if (sectionSeen) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    } else {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(kSettingsSection) + "]");
      lines.push_back(newLine);
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(ConfigFolder(), ec);
  // Written beside the old file and renamed over it, so a failed write keeps the old settings.
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  WriteFileAtomically(path, text);
}

}  // namespace vbm
