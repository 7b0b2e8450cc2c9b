#include "gps/nmea_text.hpp"

#include <charconv>
#include <cmath>

#include "core/text.hpp"

namespace gps {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

double MinutesValue(std::int32_t degrees, std::string_view minutes) {
  return degrees + FieldToDouble(minutes) / 60.0;
}

// Two-digit part of a time or date field, as an unsigned 16-bit field of the time record.
std::uint16_t Part(std::string_view field, std::size_t at, std::size_t length) {
  return static_cast<std::uint16_t>(core::ParseDecimal(field.substr(at, length)));
}

}  // namespace

bool VerifyChecksum(std::string_view line) {
  // One pass: the sum and the position of the '*'.
  std::uint8_t sum = 0;
  std::size_t star = 1;
  while (star < line.size() && line[star] != '*') sum ^= static_cast<std::uint8_t>(line[star++]);
  if (star >= line.size())
    return line.starts_with("$LCGLL") || line.starts_with("$GPGLL") ||
           line.starts_with("$QMREM");
  // Case-sensitive: lower-case digits do not match, nor does a cut-off check field.
  return line.size() >= star + 3 && line[star + 1] == kHexDigits[sum >> 4] &&
         line[star + 2] == kHexDigits[sum & 0xF];
}

void AppendChecksum(std::string & line) {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < line.size(); ++i) sum ^= static_cast<std::uint8_t>(line[i]);
  line += '*';
  line += kHexDigits[sum >> 4];
  line += kHexDigits[sum & 0xF];
}

std::optional<std::string_view> PrepareLine(std::string_view line) {
  if (line.size() > kMaxLineLength) return std::nullopt;
  // The same cut as core::TrimLine, in plain loops: this runs for every received line.
  std::size_t begin = 0;
  while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < line.size() && line[end] != '\r' && line[end] != '\n') ++end;
  while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  return line.substr(begin, end - begin);
}

NmeaFields::NmeaFields(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size() && m_count < kMaxFields - 1; ++i) {
    if (text[i] != ',') continue;
    m_fields[m_count++] = text.substr(start, i - start);
    start = i + 1;
  }
  // The last field runs to the end (the rest of the line when the table is full).
  std::string_view last = text.substr(start);
  m_fields[m_count++] = last.substr(0, last.find(','));
}

double FieldToDouble(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i == field.size()) return 0;
  if (field[i] == '+') {
    ++i;
    if (i < field.size() && field[i] == '-') return 0;  // one sign only
  }
  double value = 0;
  auto const [end, error] =
      std::from_chars(field.data() + i, field.data() + field.size(), value);
  (void)end;
  // Out of range ("1e999"), "inf" and "nan" are fields that do not convert.
  if (error != std::errc{} || !std::isfinite(value)) return 0;
  return value;
}

std::int32_t FieldToInt(std::string_view field) { return core::ParseDecimal(field); }

double ParseLatitude(std::string_view field, std::string_view hemisphere) {
  if (field.size() < 5 || field.size() > 14 || field[4] != '.') return 0;
  double const value = MinutesValue(core::ParseDecimal(field.substr(0, 2)), field.substr(2));
  if (std::fabs(value) > 90.0) return 0;
  return hemisphere.starts_with('S') ? -value : value;
}

double ParseLongitude(std::string_view field, std::string_view hemisphere) {
  if (field.size() < 6 || field.size() > 14 || field[5] != '.') return 0;
  double const value = MinutesValue(core::ParseDecimal(field.substr(0, 3)), field.substr(3));
  if (std::fabs(value) > 180.0) return 0;
  return hemisphere.starts_with('W') ? -value : value;
}

bool ParseTimeField(std::string_view field, platform::SystemTime & time) {
  if (field.size() < 6 || field.size() > 10) return false;
  time.hour = Part(field, 0, 2);
  time.minute = Part(field, 2, 2);
  time.second = Part(field, 4, std::string_view::npos);  // stops at the fraction
  time.milliseconds = 0;
  return true;
}

bool ParseDateField(std::string_view field, platform::SystemTime & time) {
  if (field.size() != 6) return false;
  time.day = Part(field, 0, 2);
  time.month = Part(field, 2, 2);
  time.year = static_cast<std::uint16_t>(core::ParseDecimal(field.substr(4, 2)) + 2000);
  return true;
}

}  // namespace gps
