#pragma once
// The GPS fix: the single record of the latest position, time, speed, course, fix quality,
// error estimates and satellite status. The NMEA parser owns it; everybody else reads a copy
// (NmeaParser::Fix()).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/clock.hpp"

namespace gps {

// A map position in 2^-20 degree units: x = longitude, y = latitude, east and north positive.
// Stand-in with the map database's layout until that library provides the shared type.
struct MapPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(MapPoint const &) const = default;
};

inline constexpr double kMapUnitsPerDegree = 1048576.0;

// Truncates towards zero into the 32-bit range; out-of-range values saturate and NaN gives 0,
// so no received value can make the conversion undefined.
inline std::int32_t SaturatingInt32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMin = static_cast<double>(std::numeric_limits<std::int32_t>::min());
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), kMin, kMax));
}

inline std::int32_t DegreesToMapUnits(double degrees) {
  return SaturatingInt32(degrees * kMapUnitsPerDegree);
}

// Latitude and longitude in decimal degrees; a new one is the default position before any fix.
struct GeoPosition {
  double latitude = 47.5;
  double longitude = 19.0;
  MapPoint ToMapPoint() const { return {DegreesToMapUnits(longitude), DegreesToMapUnits(latitude)}; }
  bool operator==(GeoPosition const &) const = default;
};

// A short text kept in place (the fix is copied whole between threads, so no heap). Longer
// input is cut at the capacity.
template <std::size_t N> class FixedText {
public:
  static constexpr std::size_t kCapacity = N;
  void Assign(std::string_view text) {
    m_size = std::min(text.size(), N);
    if (m_size != 0) std::memcpy(m_data.data(), text.data(), m_size);
  }
  void Clear() { m_size = 0; }
  std::string_view View() const { return {m_data.data(), m_size}; }
  char First() const { return m_size == 0 ? '\0' : m_data[0]; }

private:
  std::array<char, N> m_data{};
  std::size_t m_size = 0;
};

struct SatelliteSlot {
  std::int32_t prn = 0;
  std::int32_t elevationDeg = 0;
  std::int32_t azimuthDeg = 0;
  std::int32_t snrDb = 0;
  std::int32_t used = 0;
};
inline constexpr std::size_t kSatelliteSlots = 12;

// Sentence types with a seen flag, in the order of the receiver status page.
enum class Sentence : std::uint8_t { Vtg, Gga, Gsa, Gsv, Rmc, Pgrmt, Pgrme, Gll };
inline constexpr std::size_t kSentenceKinds = 8;

// The receiver's self-test report ($PGRMT): the first character of each pass/fail field.
struct ReceiverSelfTest {
  char romChecksum = '\0';
  char receiverFailure = '\0';
  char storedDataLost = '\0';
  char clockLost = '\0';
  char oscillatorDrift = '\0';
  char dataCollection = '\0';
  std::int32_t boardTemperature = 0;
  char configurationData = '\0';
  bool healthy = false;  // ROM checksum, receiver failure and oscillator drift all passed
};

inline constexpr std::size_t kHeadingHistory = 10;
inline constexpr std::size_t kTimeTextCapacity = 131;  // the device's char[132]

struct GpsFix {
  GeoPosition position;
  GeoPosition previousPosition;
  std::uint32_t fixTick = 0;  // ms, when `position` was accepted
  std::uint32_t previousFixTick = 0;
  double speedKmh = 0;
  double previousSpeedKmh = 0;
  double courseDeg = 0;  // true, 0 = north, clockwise
  double previousCourseDeg = 0;
  platform::SystemTime utcTime;
  platform::SystemTime previousUtcTime;
  FixedText<kTimeTextCapacity> timeText;  // raw hhmmss[.sss] of the last RMC or GLL
  char status = '\0';                     // 'A' valid, 'V' invalid, NUL when empty
  char fixType = '\0';                    // '1' none, '2' 2D, '3' 3D
  FixedText<15> fixQuality;               // GGA fields as received
  FixedText<15> satellitesUsed;
  FixedText<31> altitudeText;
  FixedText<15> altitudeUnit;
  double altitudeM = 0;
  double epeM = 0;
  double hpeM = 0;
  double vpeM = 0;
  double pdop = 0;
  double hdop = 0;
  double vdop = 0;
  std::array<SatelliteSlot, kSatelliteSlots> satellites{};
  FixedText<63> receiverName;
  ReceiverSelfTest selfTest;
  FixedText<254> receiverConfiguration;  // payload of the last $PGRMC
  char remoteCommand = '\0';

  std::array<bool, kSentenceKinds> seen{};
  std::array<std::uint32_t, kSentenceKinds> lastSeenTick{};
  std::array<bool, kSentenceKinds> everSeen{};  // a zero tick is a real tick, not "never"
  std::uint32_t remoteTick = 0;
  std::uint32_t refreshTick = 0;
  bool rmcReceived = false;  // once set, RMC drives position and GLL is ignored
  bool vtgReceived = false;  // once set, GLL no longer derives speed and course

  std::array<std::array<std::int16_t, 2>, kHeadingHistory> headingHistory{};  // scale 4096
  std::int32_t smoothedHeading = 0;  // tenths of a degree, 0..3599
  MapPoint predictedPosition;
  double predictedHeadingDeg = 0;

  bool Seen(Sentence s) const { return seen[static_cast<std::size_t>(s)]; }
};

}  // namespace gps
