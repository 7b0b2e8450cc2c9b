#pragma once
// JSON pieces the sub-commands print: strings (UTF-8 in, escaped), numbers in their shortest
// round-trip form.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace qk7 {

// Appends `utf8` as a JSON string: quotes and backslashes escaped, control characters as \u00XX.
inline void AppendJsonString(std::string & out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char const c : utf8) {
    auto const u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

inline std::string JsonString(std::string_view utf8) {
  std::string out;
  AppendJsonString(out, utf8);
  return out;
}

// The shortest text that reads back as the same double.
inline void AppendJsonNumber(std::string & out, double value) {
  char buffer[32];
  auto const r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

inline void AppendJsonInteger(std::string & out, std::int64_t value) {
  char buffer[24];
  auto const r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

}  // namespace qk7
