#pragma once
// Text rules of NMEA lines: checksums, line preparation, fields and their conversions. Every
// function takes received bytes as they are and never reads outside the given text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace gps {

// Longer lines are refused before anything else looks at them.
inline constexpr std::size_t kMaxLineLength = 254;

// With a '*', the two characters after it must be the XOR (of the characters after the first
// one, up to the '*') in upper-case hexadecimal; without
// one, only "$LCGLL", "$GPGLL" and "$QMREM" lines pass.
bool VerifyChecksum(std::string_view line);

// Appends '*' and the two upper-case hexadecimal digits of the XOR of all characters after the
// first.
void AppendChecksum(std::string & line);

// Blanks and tabs trimmed at both ends, cut at the first CR or LF; nothing for an over-long line.
std::optional<std::string_view> PrepareLine(std::string_view line);

// The comma-separated fields after a sentence's address, numbered from 1 as the sentences
// document them. The last field keeps its "*hh" suffix; fields past the end are empty.
class NmeaFields {
public:
  static constexpr std::size_t kMaxFields = 24;  // the longest sentence read uses 19
  explicit NmeaFields(std::string_view text);
  std::string_view operator[](std::size_t number) const {
    return number >= 1 && number <= m_count ? m_fields[number - 1] : std::string_view{};
  }
  std::size_t Count() const { return m_count; }

private:
  std::array<std::string_view, kMaxFields> m_fields{};
  std::size_t m_count = 0;
};

// Decimal floating-point text (optional blanks and sign, digits, fraction, exponent; the
// conversion stops at the first character that does not fit). Text that does not convert, or
// converts to an infinite or not-a-number value, gives 0.
double FieldToDouble(std::string_view field);
// Decimal integer text as core::ParseDecimal reads it.
std::int32_t FieldToInt(std::string_view field);

// ddmm.mmmm with the point at index 4 and at most 14 characters; 'S' negates. 0 for a field
// that breaks these rules or lies beyond 90 degrees.
double ParseLatitude(std::string_view field, std::string_view hemisphere);
// dddmm.mmmm with the point at index 5 and at most 14 characters; 'W' negates. 0 for a field
// that breaks these rules or lies beyond 180 degrees.
double ParseLongitude(std::string_view field, std::string_view hemisphere);

// hhmmss[.sss]: a field of 6 to 10 characters sets hour, minute and second (fractions dropped,
// milliseconds 0); false (nothing changed) for other lengths.
bool ParseTimeField(std::string_view field, platform::SystemTime & time);
// ddmmyy: exactly 6 characters set day, month and year (yy + 2000).
bool ParseDateField(std::string_view field, platform::SystemTime & time);

}  // namespace gps
