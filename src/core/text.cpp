/*
 * Parses and formats decimal and hexadecimal numbers, trims lines and splits delimited text;
 * malformed input gives a partial result rather than an error.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cstring>

namespace core {

std::int32_t ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Accumulating in unsigned arithmetic makes overflow wrap instead of being undefined; for
  // example 4294967297 gives 1, and -2147483648 gives the smallest int32.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint32_t ParseHex(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    // Example: 1G parses as 0x10, the G counting as 0.
    value = (value << 4) | digit;
  }
  return value;
}

std::string FormatHex(std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(std::max(digits, 0)), '0');
  // Digits beyond eight come out as 0, and a negative count gives an empty string; FormatHex(255,
  // 4) is 00FF.
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out;
}

std::string_view TrimLine(std::string_view line) {
  line = line.substr(0, line.find_first_of("\r\n"));
  std::size_t const first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::size_t const last = line.find_last_not_of(" \t");
  // Example: "  a b \r\nx" gives "a b".
  return line.substr(first, last - first + 1);
}

bool MatchKeyLine(std::string_view line, std::string_view key, std::string_view & value) {
  // A line that is exactly key= matches with an empty value; a line that is only key does not.
  if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=')
    return false;
  value = line.substr(key.size() + 1);
  return true;
}

std::vector<std::string_view> SplitFields(std::string_view text, char delimiter) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (true) {
    std::size_t const end = text.find(delimiter, pos);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(pos));
      return fields;
    }
    // Example: a,,b, gives four fields: a, empty, b, empty.
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

void CopyText(std::string_view text, char * out, std::size_t outSize) {
  if (outSize == 0) return;
  // Example: outSize 4 and hello store hel followed by a NUL.
  std::size_t const n = std::min(text.size(), outSize - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace core
