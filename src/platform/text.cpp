/*
 * Trims the given characters from both ends of a view, and parses a plain decimal number after a
 * character filter rules out anything else before strtod sees the text.
 */
#include "platform/text.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vbm {

std::string_view TrimChars(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // This filter refuses hex, inf, nan and surrounding spaces before strtod could accept them.
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
  }
  const std::string terminated(text);  // strtod needs the terminator
  char* end = nullptr;
  const double v = std::strtod(terminated.c_str(), &end);
  // Text left unparsed, such as "1e", or an overflow to infinity, counts as refused.
  if (end != terminated.c_str() + terminated.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace vbm
