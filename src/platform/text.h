// Small text helpers shared by every layer: trimming and decimal numbers.
#pragma once

#include <optional>
#include <string_view>

namespace vbm {

// Which characters count as blanks differs by input: typed move lines know only spaces, dialog
// answers also tabs, import lines carriage returns, settings lines line feeds as well.
inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kSpacesAndTabs = " \t";
inline constexpr std::string_view kLineBlanks = " \t\r";
inline constexpr std::string_view kAllBlanks = " \t\r\n";

// `text` without the characters of `blanks` at both ends.
std::string_view TrimChars(std::string_view text, std::string_view blanks);

// A decimal number: optional sign, digits with an optional point, optional exponent. Hex
// notation, inf and nan are refused, as is anything around the number.
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace vbm
