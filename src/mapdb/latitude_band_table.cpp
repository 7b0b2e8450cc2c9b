/*
 * Builds a table once, on first use of Instance, holding cosine, secant, their 1024-scaled integer
 * forms and longitude units per metre for each 1/8-degree band of absolute latitude. Lookups take
 * a latitude in map units.
 */
#include "mapdb/latitude_band_table.hpp"

#include <cmath>
#include <cstdlib>

#include "mapdb/map_point.hpp"

namespace mapdb {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111194.93;  // 2 pi 6371 km / 360
}  // namespace

LatitudeBandTable const & LatitudeBandTable::Instance() {
  static LatitudeBandTable const table;
  return table;
}

LatitudeBandTable::LatitudeBandTable() {
  for (int band = 0; band < kBandCount; ++band) {
    // Band 0 is taken at 0.0625 degrees and band 719 at 89.9375 degrees, where the secant is near
    // 917.
    double const phi = (band + 0.5) / 8.0 * kPi / 180.0;
    double const c = std::cos(phi);
    LatitudeBand & b = m_bands[band];
    b.cos = static_cast<float>(c);
    b.sec = static_cast<float>(1.0 / c);
    // The integer forms truncate toward zero.
    b.cos1024 = static_cast<std::int32_t>(1024.0 * c);
    b.sec1024 = static_cast<std::int32_t>(1024.0 / c);
    // At band 0 this is 1,048,576 / 111,194.93, about 9.43 units per metre.
    b.unitsPerMetre = static_cast<float>(kUnitsPerDegree / (kMetresPerDegree * c));
  }
}

int LatitudeBandTable::BandIndex(std::int32_t latitude) {
  // Each band spans 2^17 units, 1/8 of 2^20, so 45 degrees gives band 360.
  auto const band = std::llabs(static_cast<long long>(latitude)) >> 17;
  return static_cast<int>(band < kBandCount ? band : kBandCount - 1);
}

bool LatitudeBandTable::Beyond90(std::int32_t latitude) {
  return std::llabs(static_cast<long long>(latitude)) > kMaxLatitude;
}

float LatitudeBandTable::Cos(std::int32_t latitude) const {
  return Beyond90(latitude) ? 1.0F : m_bands[BandIndex(latitude)].cos;
}
float LatitudeBandTable::Sec(std::int32_t latitude) const {
  return Beyond90(latitude) ? 1.0F : m_bands[BandIndex(latitude)].sec;
}
std::int32_t LatitudeBandTable::Cos1024(std::int32_t latitude) const {
  return Beyond90(latitude) ? 1024 : m_bands[BandIndex(latitude)].cos1024;
}
std::int32_t LatitudeBandTable::Sec1024(std::int32_t latitude) const {
  return Beyond90(latitude) ? 1024 : m_bands[BandIndex(latitude)].sec1024;
}
float LatitudeBandTable::UnitsPerMetre(std::int32_t latitude) const {
  int const band = Beyond90(latitude) ? kUnitsPerMetreFallbackBand : BandIndex(latitude);
  return m_bands[band].unitsPerMetre;
}

}  // namespace mapdb
