/*
 * Formats a SystemTime as yyyy-mm-ddThh:mm:ss by writing each field in decimal with leading zeros
 * up to its width, so month 3 becomes "03" and year 987 becomes "0987".
 */
#include "tools/qk7/fix_json.hpp"

namespace qk7 {
namespace {

void Padded(std::string & out, unsigned value, int width) {
  char buffer[8];
  auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (auto n = result.ptr - buffer; n < width; ++n) out += '0';
  out.append(buffer, result.ptr);
}

}  // namespace

std::string TimeText(platform::SystemTime const & t) {
  std::string s;
  Padded(s, t.year, 4);
  s += '-';
  Padded(s, t.month, 2);
  s += '-';
  Padded(s, t.day, 2);
  s += 'T';
  Padded(s, t.hour, 2);
  s += ':';
  Padded(s, t.minute, 2);
  s += ':';
  Padded(s, t.second, 2);
  return s;
}

}  // namespace qk7
