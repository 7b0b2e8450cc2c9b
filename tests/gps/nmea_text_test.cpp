/*
 * Checks the NMEA text helpers one layer at a time: checksum verification and appending, trimming
 * a raw line, splitting it at commas, and turning single fields into numbers, coordinates, time
 * and date. Most tests walk a table of inputs through one helper and stream the input with each
 * failure, so the failing row is named. The rows fix each helper's rejection result: false for
 * checksums and times, an empty field for out-of-range indices, and 0 for numbers and coordinates
 * that do not parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "gps/nmea_text.hpp"

namespace {

using gps::VerifyChecksum;

// The rows pin down three more rules: a trailing CR LF after the sum is tolerated, both hex digits
// must be uppercase, and a check field cut short fails even when its first digit is right.
TEST(NmeaChecksum, VerificationRules) {
  struct Case {
    char const * line;
    bool accepted;
  } const cases[] = {
      {"$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*53", true},
      {"$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*53\r\n", true},
      {"$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,*54", false},
      {"$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,", false},  // none
      {"$GPGLL,4916.45,N,12311.12,W,225444,A", true},  // GLL, LCGLL and QMREM may omit it
      {"$LCGLL,4916.45,N,12311.12,W,225444,A", true},
      {"$QMREM,731,B", true},
      {"$GNGLL,4916.45,N,12311.12,W,225444,A", false},  // the exception is for GP only
      {"$GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E*6d", false},  // case
      {"$GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E*6D", true},
      {"$GPRMC,1*", false},  // check field cut off
      {"$GPRMC,1*5", false},   // right first digit, second missing
      {"$", false},
      {"", false},
  };
  for (auto const & c : cases) EXPECT_EQ(VerifyChecksum(c.line), c.accepted) << c.line;
}

TEST(NmeaChecksum, AppendMatchesTheKnownSumOfARealSentence) {
  std::string line = "$GPRMC,225308,A,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E";
  gps::AppendChecksum(line);
  // AppendChecksum adds only the star and two hex digits, with no line ending, so the last three
  // characters are the sum. It matches the sum the verification table accepts for this same RMC
  // sentence.
  EXPECT_EQ(line.substr(line.size() - 3), "*6D");
}

TEST(NmeaLine, PreparationTrimsAndRefusesOverLongLines) {
  // Leading blanks are skipped and the line ends at the first CR or LF, with the blanks before it
  // dropped, so everything after the line break is discarded.
  EXPECT_EQ(gps::PrepareLine(" \t$GPGLL,1 \t\r\nrest"), "$GPGLL,1");
  // A line holding only a break yields an empty string rather than a refusal.
  EXPECT_EQ(gps::PrepareLine("\r\n"), "");
  EXPECT_EQ(gps::PrepareLine(std::string(254, 'x')), std::string(254, 'x'));
  // 254 characters is the longest line accepted; with one more, no line is returned at all.
  EXPECT_FALSE(gps::PrepareLine(std::string(255, 'x')));
}

TEST(NmeaFields, SplitKeepsEmptyFieldsAndTheChecksumSuffix) {
  // Field 1 is the text before the first comma, so this line has fields 1 to 3. Index 0 and
  // indices past Count read as empty, and the star and sum stay on the last field.
  gps::NmeaFields const f("A,,3.5*1C");
  EXPECT_EQ(f.Count(), 3u);
  EXPECT_EQ(f[1], "A");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3], "3.5*1C");
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[0], "");
  // More commas than the table holds: the rest is never read and never overruns.
  gps::NmeaFields const many(std::string(300, ','));
  EXPECT_EQ(many.Count(), gps::NmeaFields::kMaxFields);
  EXPECT_EQ(many[1000], "");
}

TEST(NmeaFields, NumberConversion) {
  struct Case {
    char const * text;
    double value;
  } const cases[] = {
      {"12.5", 12.5},   {"3.5*1C", 3.5},  {" -7", -7},     {"+4.25", 4.25}, {"1e3", 1000},
      {".5", 0.5},      {"", 0},          {"abc", 0},      {"+-3", 0},      {"1e999", 0},
      {"-1e999", 0},    {"inf", 0},       {"nan", 0},      {"infinity", 0}, {"0x1A", 0},
  };
  // 0 is both a real value and the failure result: overflow, infinity, NaN, hex and a doubled sign
  // all give 0. A leading space, a sign, an exponent or a bare point are read, and a star ends the
  // number.
  for (auto const & c : cases) EXPECT_EQ(gps::FieldToDouble(c.text), c.value) << c.text;
  // FieldToInt stops at the first non-digit, so "07*3A" reads as 7.
  EXPECT_EQ(gps::FieldToInt("07*3A"), 7);
  EXPECT_EQ(gps::FieldToInt(""), 0);
}

// Latitudes are ddmm.m with the point at index 4 and at most 14 characters. The value is degrees
// plus minutes over 60, negated for S, so 4527.458 S gives -(45 + 0.457633) = -45.457633.
// Malformed fields and those beyond 90 degrees give 0, the same result as the real 0000.000.
TEST(NmeaFields, LatitudeAndLongitudeIndexRules) {
  struct Case {
    char const * lat;
    char const * ns;
    double latitude;
  } const latitudes[] = {
      {"4527.458", "S", -(45 + 27.458 / 60)},
      {"4527.458", "N", 45 + 27.458 / 60},
      {"4527.45812345", "N", 45 + 27.45812345 / 60},  // 13 characters
      {"4527.458123456", "N", 45 + 27.458123456 / 60},  // 14
      {"4527.4581234567", "N", 0},                      // 15
      {"452.7458", "N", 0},                             // point at index 3
      {"45274.58", "N", 0},
      {"4527", "N", 0},
      {"", "N", 0},
      {"9130.000", "N", 0},  // beyond the pole
      {"0000.000", "N", 0},
  };
  for (auto const & c : latitudes)
    EXPECT_EQ(gps::ParseLatitude(c.lat, c.ns), c.latitude) << c.lat;

  // Longitudes are dddmm.m with the point at index 5: 16709.165 W gives -(167 + 9.165 / 60) =
  // -167.15275, and 181 degrees is refused.
  EXPECT_EQ(gps::ParseLongitude("16709.165", "W"), -(167 + 9.165 / 60));
  EXPECT_EQ(gps::ParseLongitude("01903.450", "E"), 19 + 3.45 / 60);
  EXPECT_EQ(gps::ParseLongitude("1670.9165", "E"), 0);  // point at index 4
  EXPECT_EQ(gps::ParseLongitude("18130.000", "E"), 0);
}

// The time rows share one SystemTime and run in order, so a refused field must leave the previous
// hour, minute and second in place. A fraction of up to three digits is accepted, but milliseconds
// stay 0.
TEST(NmeaFields, TimeAndDate) {
  platform::SystemTime t{2000, 1, 6, 1, 0, 0, 0, 0};
  struct Case {
    char const * text;
    bool taken;
    std::uint16_t h, m, s;
  } const times[] = {
      {"225308", true, 22, 53, 8},      {"095305.802", true, 9, 53, 5},
      {"12345", false, 9, 53, 5},       {"095305.8021", false, 9, 53, 5},
      {"010203.4", true, 1, 2, 3},
  };
  for (auto const & c : times) {
    EXPECT_EQ(gps::ParseTimeField(c.text, t), c.taken) << c.text;
    EXPECT_EQ(t.hour, c.h) << c.text;
    EXPECT_EQ(t.minute, c.m) << c.text;
    EXPECT_EQ(t.second, c.s) << c.text;
    EXPECT_EQ(t.milliseconds, 0) << c.text;
  }
  // Dates are ddmmyy with the century taken as 2000: 060601 gives day 6, month 6, year 2001.
  EXPECT_TRUE(gps::ParseDateField("060601", t));
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 6);
  EXPECT_FALSE(gps::ParseDateField("0606011", t));
  EXPECT_FALSE(gps::ParseDateField("060601*6D", t));  // the last field with its checksum
  // A refused date leaves the year set by the earlier accepted one.
  EXPECT_EQ(t.year, 2001);
}

}  // namespace
