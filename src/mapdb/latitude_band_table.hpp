#pragma once
// Cosine and scale per 1/8-degree band of absolute latitude, computed once at the band's middle.

#include <array>
#include <cstdint>

namespace mapdb {

struct LatitudeBand {
  float cos = 1.0F;
  float sec = 1.0F;
  std::int32_t cos1024 = 1024;
  std::int32_t sec1024 = 1024;
  float unitsPerMetre = 0.0F;  // longitude units per metre east-west (earth radius 6371 km)
};

class LatitudeBandTable {
public:
  static constexpr int kBandCount = 720;
  static constexpr int kUnitsPerMetreFallbackBand = 380;  // 47.5 degrees

  static LatitudeBandTable const & Instance();

  LatitudeBand const & Band(int index) const { return m_bands[index]; }
  // Band of a latitude in map units: |latitude| >> 17. Exactly +-90 degrees falls one past the
  // table and takes the last band.
  static int BandIndex(std::int32_t latitude);

  // Beyond +-90 degrees cos and sec are 1.0, the integers 1024, units per metre band 380's.
  float Cos(std::int32_t latitude) const;
  float Sec(std::int32_t latitude) const;
  std::int32_t Cos1024(std::int32_t latitude) const;
  std::int32_t Sec1024(std::int32_t latitude) const;
  float UnitsPerMetre(std::int32_t latitude) const;

private:
  LatitudeBandTable();
  static bool Beyond90(std::int32_t latitude);
  std::array<LatitudeBand, kBandCount> m_bands{};
};

}  // namespace mapdb
