/*
 * Checks the LatitudeBandTable singleton: the cosine, secant, their 1024-scaled integers and units
 * per metre of three rows, and how a latitude in map units maps to a band. Each band spans 1 << 17
 * units, so indices run 0 to 719. A negative latitude uses the band of its absolute value, and
 * latitudes past the pole fall back to fixed values.
 */
#include <gtest/gtest.h>

#include "mapdb/latitude_band_table.hpp"
#include "mapdb/map_point.hpp"

namespace {

using mapdb::LatitudeBandTable;

// One expected row; the doubles are compared with a tolerance of 1e-4, while the 1024-scaled
// integers must match exactly.
struct BandCase {
  int band;
  double cos, sec;
  int cos1024, sec1024;
  double unitsPerMetre;
};

TEST(LatitudeBandTable, RowsMatchTheFormulaAtTheBandMiddle) {
  // Band 380 is 47.5625 degrees: cos 0.674786, sec 1.481952, 13.97491 units per metre.
  BandCase const cases[] = {
      {0, 0.999999, 1.000000, 1023, 1024, 9.43008},
      {380, 0.674786, 1.481952, 690, 1517, 13.97491},
      {719, 0.001091, 916.7327, 1, 938734, 8644.853},
  };
  auto const & t = LatitudeBandTable::Instance();
  for (BandCase const & c : cases) {
    SCOPED_TRACE(c.band);
    auto const & b = t.Band(c.band);
    EXPECT_EQ(b.cos1024, c.cos1024);
    EXPECT_EQ(b.sec1024, c.sec1024);
    EXPECT_NEAR(b.cos, c.cos, 1e-4);
    // Secant and units per metre grow large near the pole (916.7 and 8644.9 at band 719), so they
    // are compared as ratios rather than differences.
    EXPECT_NEAR(b.sec / c.sec, 1.0, 1e-4);
    EXPECT_NEAR(b.unitsPerMetre / c.unitsPerMetre, 1.0, 1e-4);
  }
}

TEST(LatitudeBandTable, LookupsByLatitudeIncludingThePoleAndBeyond) {
  auto const & t = LatitudeBandTable::Instance();
  std::int32_t const lat475 = 47 * mapdb::kUnitsPerDegree + mapdb::kUnitsPerDegree / 2;
  EXPECT_EQ(LatitudeBandTable::BandIndex(lat475), 380);
  EXPECT_EQ(LatitudeBandTable::BandIndex(-lat475), 380);
  // The band edge: one unit below 1 << 17 is still band 0, and 1 << 17 starts band 1.
  EXPECT_EQ(LatitudeBandTable::BandIndex((1 << 17) - 1), 0);
  EXPECT_EQ(LatitudeBandTable::BandIndex(1 << 17), 1);
  // Exactly 90 degrees is one past the table: it takes the last band.
  EXPECT_EQ(LatitudeBandTable::BandIndex(mapdb::kMaxLatitude), 719);
  EXPECT_EQ(t.Cos1024(mapdb::kMaxLatitude), t.Band(719).cos1024);
  // Beyond 90 degrees: cos = sec = 1, units per metre of band 380.
  for (std::int32_t lat : {mapdb::kMaxLatitude + 1, -mapdb::kMaxLatitude - 1, INT32_MIN}) {
    EXPECT_EQ(t.Cos(lat), 1.0F);
    EXPECT_EQ(t.Sec(lat), 1.0F);
    EXPECT_EQ(t.UnitsPerMetre(lat), t.Band(380).unitsPerMetre);
  }
  EXPECT_EQ(t.Cos1024(lat475), 690);
}

}  // namespace
