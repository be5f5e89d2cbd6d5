// Where the main window stood and how large it was, kept in settings.ini under "MainWindow" as
// five numbers: left, top, width, height and 1 when it was maximised (else 0).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vbm {

struct WindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

std::string PlacementToText(const WindowPlacement& placement);
// Nothing for text that is not five whole numbers, or a size that is not positive or beyond
// any screen (a hand-edited or damaged setting is ignored, not obeyed).
std::optional<WindowPlacement> PlacementFromText(std::string_view text);

std::optional<WindowPlacement> ReadWindowPlacement();
void WriteWindowPlacement(const WindowPlacement& placement);

}  // namespace vbm
