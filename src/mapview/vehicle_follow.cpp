/*
 * Makes the map view's GPS-driven decisions as stateless functions: whether to follow the vehicle,
 * on which ticks to step, how far ahead of the vehicle to centre, which status text to show,
 * whether to show the vehicle arrow and where its corners go, and what each remote command means.
 * Angles are tenths of a degree used to index the Sine4096 table, and the cosine is read 900
 * entries further on.
 */
#include "mapview/vehicle_follow.hpp"

#include <algorithm>
#include <cmath>

#include "mapview/map_projection.hpp"

namespace mapview {
namespace {

int Wrap(std::int64_t tenths) {
  // The remainder keeps the sign of the input, so adding 3600 brings negatives into 0..3599. For
  // example, -10 gives 3590 and 7205 gives 5.
  tenths %= 3600;
  return static_cast<int>(tenths < 0 ? tenths + 3600 : tenths);
}

}  // namespace

bool FollowsVehicle(bool followMode, bool simulation, bool dataArriving, gps::GpsFix const & fix) {
  if (!followMode) return false;
  if (simulation) return true;
  // Outside simulation, data must be arriving as well as the fix being good.
  return dataArriving && (fix.status == 'A' || fix.fixType == '2' || fix.fixType == '3');
}

bool FollowingStepDue(std::uint32_t tick, bool smoothMove, bool signal, bool simulation) {
  // For example, tick 6 is due with smooth move but not without it, while tick 16 is due either
  // way.
  return tick % (smoothMove ? 2u : 8u) == 0 || signal || simulation;
}

QuarterOffset LookAhead(int width, int height, int headingTenths, bool rotation, bool compass,
                        double k) {
  if (compass && width < 480) return {};
  // For example, width 800 and height 480 with k 0.6 give min(240, 144) = 144 pixels, which is 576
  // quarter pixels.
  double const length = 4 * std::min(0.5 * k * width, 0.5 * k * height);
  if (rotation) return {0, -static_cast<int>(length)};
  auto const & s = Sine4096();
  int const h = Wrap(headingTenths);
  // Reads up to index 4499, so the table must reach that far.
  return {static_cast<int>(length * s[h] / 4096), static_cast<int>(-length * s[h + 900] / 4096)};
}

MapStatus StatusText(gps::GpsFix const & fix, bool dataArriving, bool simulation) {
  if (!dataArriving) {
    if (simulation) return {"3D(s)", 0xA0FFA0};
    return {"LINK", 0xFFA0A0};
  }
  std::string text = "N/A";
  // Later checks override earlier ones, so the fix type beats the status and quality then appends.
  // For example, 'A' with type '3' and quality "2" gives "3D+".
  if (fix.status == 'A') text = "VALID";
  if (fix.fixType == '2') text = "2D";
  if (fix.fixType == '3') text = "3D";
  std::string_view const q = fix.fixQuality.View();
  if (q == "1" && text == "N/A") text = "VALID";
  if (q == "2") text = text == "N/A" ? "DGPS" : text + "+";
  if (q == "3") text = text == "N/A" ? "PPS" : text + "++";
  return {text, 0xA0FFA0};
}

bool ShowsVehicle(gps::GpsFix const & fix) {
  std::string_view const q = fix.fixQuality.View();
  return fix.status == 'A' || fix.fixType == '2' || fix.fixType == '3' || q == "1" || q == "2" ||
         q == "3";
}

std::array<QuarterPoint, 4> VehicleArrow(int px, int py, int thetaTenths, bool inner,
                                         bool antialias) {
  auto const & s = Sine4096();
  int const t = Wrap(thetaTenths);
  int const sinT = s[t], cosT = s[t + 900];
  int const m = antialias ? 2 : 1;
  // A length along u = (sin, -cos) plus one along v = (cos, sin), as table values / 4096.
  auto const corner = [&](int alongU, int alongV) {
    int const vx = (alongU * m * sinT + alongV * m * cosT) / 4096;
    int const vy = (-alongU * m * cosT + alongV * m * sinT) / 4096;
    // The rim divides by 8 and the inner arrow by 10, so the inner corners sit 0.8 as far out. For
    // example, a component of 576 becomes (576 + 4) / 8 = 72 on the rim and (576 + 5) / 10 = 58
    // inside.
    return inner ? QuarterPoint{px + (vx + 5) / 10, py + (vy + 5) / 10}
                 : QuarterPoint{px + (vx + 4) / 8, py + (vy + 4) / 8};
  };
  return {corner(576, 0), corner(-288, -288), corner(-160, 0), corner(-288, 288)};
}

RemoteAction RemoteCommandAction(std::string_view text) {
  if (text == "A") return RemoteAction::ZoomIn;
  if (text == "B") return RemoteAction::ZoomOut;
  if (text == "4") return RemoteAction::PanNorth;
  if (text == "5") return RemoteAction::PanWest;
  if (text == "6") return RemoteAction::PanEast;
  if (text == "7") return RemoteAction::PanSouth;
  if (text == "8") return RemoteAction::None;
  if (text == "2729J") return RemoteAction::ToggleNight;
  return RemoteAction::Unknown;
}

}  // namespace mapview
