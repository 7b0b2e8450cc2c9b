#pragma once
// What the map view does with the GPS fix on its timer and in paint: whether it follows the
// vehicle, when the following step runs, where the centre goes ahead of the vehicle, the
// status text, the vehicle arrow and the remote commands that arrive in the GPS stream.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gps/gps_fix.hpp"

namespace mapview {

inline constexpr std::uint32_t kFollowPauseMs = 5000;  // after a user pan or zoom

// Follow mode on, and the simulation on or receiver data with status 'A' or fix mode 2 or 3.
bool FollowsVehicle(bool followMode, bool simulation, bool dataArriving, gps::GpsFix const & fix);

// The following step runs on every 8th tick (every 2nd with smooth move), while the receiver's
// signal flag is set, and on every tick in simulation.
bool FollowingStepDue(std::uint32_t tick, bool smoothMove, bool signal, bool simulation);

// The centre's offset from the vehicle in quarter pixels (screen y downwards): 4 × min(0.5kW,
// 0.5kH) along the heading (tenths of a degree), straight up with map rotation, none with the
// compass on a screen narrower than 480 pixels.
struct QuarterOffset {
  int dx = 0;
  int dy = 0;
  bool operator==(QuarterOffset const &) const = default;
};
QuarterOffset LookAhead(int width, int height, int headingTenths, bool rotation, bool compass,
                        double k = 0.6);

struct MapStatus {
  std::string text;
  std::uint32_t color = 0;
};
// "VALID", "2D", "3D" with "+"/"++" for DGPS/PPS while data arrives, "3D(s)" in simulation,
// else "LINK".
MapStatus StatusText(gps::GpsFix const & fix, bool dataArriving, bool simulation);

// The vehicle arrow is drawn for status 'A', fix mode 2 or 3, or quality 1 to 3.
bool ShowsVehicle(gps::GpsFix const & fix);

// Corners (tip, left wing, notch, right wing) of the vehicle arrow at `px`, `py` (quarter
// pixels) pointing along `thetaTenths`: the white rim (`inner` false) or the coloured arrow
// inside it; lengths doubled with anti-aliasing.
struct QuarterPoint {
  int x = 0;
  int y = 0;
  bool operator==(QuarterPoint const &) const = default;
};
std::array<QuarterPoint, 4> VehicleArrow(int px, int py, int thetaTenths, bool inner,
                                         bool antialias);

enum class RemoteAction { Unknown, ZoomIn, ZoomOut, PanNorth, PanWest, PanEast, PanSouth, None, ToggleNight };
// "A", "B", "4"–"8", "2729J"; Unknown texts stay in the slot, the others are cleared.
RemoteAction RemoteCommandAction(std::string_view text);

}  // namespace mapview
