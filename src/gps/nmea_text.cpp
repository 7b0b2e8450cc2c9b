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

std::uint8_t ChecksumOf(std::string_view line) {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < line.size() && line[i] != '*'; ++i)
    sum ^= static_cast<std::uint8_t>(line[i]);
  return sum;
}

bool VerifyChecksum(std::string_view line) {
  std::size_t const star = line.find('*');
  if (star == std::string_view::npos)
    return line.starts_with("$LCGLL") || line.starts_with("$GPGLL") ||
           line.starts_with("$QMREM");
  std::uint8_t const sum = ChecksumOf(line);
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
  return core::TrimLine(line);
}

NmeaFields::NmeaFields(std::string_view text) {
  while (m_count < kMaxFields) {
    std::size_t const comma = text.find(',');
    m_fields[m_count++] = text.substr(0, comma);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

double FieldToDouble(std::string_view field) {
  std::size_t i = field.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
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
