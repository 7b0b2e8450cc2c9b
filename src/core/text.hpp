#pragma once
// Number and text helpers shared by every subsystem.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Optional spaces and tabs, optional sign, digits; stops at the first non-digit; no digits
// gives 0. Wraps like the device's 32-bit arithmetic on overflow.
std::int32_t ParseDecimal(std::string_view text);
// Every character taken in turn: "0"-"9", "A"-"F", "a"-"f" are digits, any other counts as 0.
std::uint32_t ParseHex(std::string_view text);
// `digits` upper-case hexadecimal digits, most significant first.
std::string FormatHex(std::uint32_t value, int digits);

// Leading and trailing blanks and tabs removed, cut at the first CR or LF.
std::string_view TrimLine(std::string_view line);
// When `line` starts with `key` followed by "=", the text after it.
bool MatchKeyLine(std::string_view line, std::string_view key, std::string_view & value);
// Fields between `delimiter` characters (an empty text gives one empty field).
std::vector<std::string_view> SplitFields(std::string_view text, char delimiter);

// Zero-terminated copy of `text` into a fixed buffer, cut to fit.
void CopyText(std::string_view text, char * out, std::size_t outSize);

}  // namespace core
