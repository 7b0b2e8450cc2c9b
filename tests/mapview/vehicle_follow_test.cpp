/*
 * Checks the vehicle-following helpers of the map view: the GPS status label and its colour,
 * whether and how often the map follows the vehicle, where the map centre is pushed ahead of the
 * vehicle, the corner points of the heading arrow, remote command parsing, and when the vehicle
 * marker is shown. Each test is table-driven against pure functions, and Fix builds the GPS fixes
 * they take.
 */
#include <gtest/gtest.h>

#include "mapview/vehicle_follow.hpp"

namespace {

using namespace mapview;

// Sets only status, fix type and quality text; every other GpsFix member keeps its default, so
// cases differ only in these three fields.
gps::GpsFix Fix(char status, char fixType, std::string_view quality) {
  gps::GpsFix f;
  f.status = status;
  f.fixType = fixType;
  f.fixQuality.Assign(quality);
  return f;
}

TEST(VehicleFollow, StatusTextByFixState) {
  struct Case {
    char status, fixType;
    std::string_view quality;
    bool arriving, simulation;
    std::string text;
    std::uint32_t color;
  };
  // Read off the table: with quality 0 the label follows the fix type ('1' VALID, '2' 2D, '3' 3D),
  // except that a 'V' fix of type '1' gives N/A. Qualities 2 and 3 give DGPS and PPS on a type-1
  // fix and add + or ++ to a 2D or 3D label. When data is not arriving, simulation adds (s) and
  // stays green; otherwise the label is LINK in red.
  Case const cases[] = {
      {'A', '1', "0", true, false, "VALID", 0xA0FFA0},  {'A', '3', "0", true, false, "3D", 0xA0FFA0},
      {'V', '2', "0", true, false, "2D", 0xA0FFA0},     {'V', '1', "1", true, false, "VALID", 0xA0FFA0},
      {'A', '3', "2", true, false, "3D+", 0xA0FFA0},    {'V', '1', "2", true, false, "DGPS", 0xA0FFA0},
      {'A', '2', "3", true, false, "2D++", 0xA0FFA0},   {'V', '1', "3", true, false, "PPS", 0xA0FFA0},
      {'V', '1', "0", true, false, "N/A", 0xA0FFA0},    {'A', '3', "1", false, true, "3D(s)", 0xA0FFA0},
      {'A', '3', "1", false, false, "LINK", 0xFFA0A0},
  };
  for (Case const & c : cases) {
    auto const s = StatusText(Fix(c.status, c.fixType, c.quality), c.arriving, c.simulation);
    EXPECT_EQ(s.text, c.text) << c.status << c.fixType << c.quality;
    EXPECT_EQ(s.color, c.color) << c.text;
  }
}

TEST(VehicleFollow, FollowingAndItsPace) {
  EXPECT_TRUE(FollowsVehicle(true, false, true, Fix('A', '1', "0")));
  EXPECT_TRUE(FollowsVehicle(true, false, true, Fix('V', '2', "0")));
  EXPECT_FALSE(FollowsVehicle(true, false, true, Fix('V', '1', "1")));
  EXPECT_FALSE(FollowsVehicle(true, false, false, Fix('A', '3', "1")));  // data stopped
  EXPECT_TRUE(FollowsVehicle(true, true, false, Fix('V', '1', "0")));    // simulation
  EXPECT_FALSE(FollowsVehicle(false, true, true, Fix('A', '3', "1")));
  // Over ticks 1 to 16 a step is due on 2 ticks normally and on 8 with the second flag set, i.e.
  // every eighth and every second tick.
  int every8 = 0, every2 = 0;
  for (std::uint32_t t = 1; t <= 16; ++t) {
    every8 += FollowingStepDue(t, false, false, false);
    every2 += FollowingStepDue(t, true, false, false);
  }
  EXPECT_EQ(every8, 2);
  EXPECT_EQ(every2, 8);
  // Either of the last two flags makes tick 3 due, although neither pace alone would.
  EXPECT_TRUE(FollowingStepDue(3, false, true, false));
  EXPECT_TRUE(FollowingStepDue(3, false, false, true));
}

TEST(VehicleFollow, LookAheadPutsTheCentreAheadOfTheVehicle) {
  struct Case {
    int w, h, heading;
    bool rotation, compass;
    QuarterOffset want;
  };
  // Offsets are in quarter pixels, about 0.3 of the shorter side: 240 * 4 * 0.3 = 288 and 480 * 4
  // * 0.3 = 576. Headings are tenths of a degree, with 900 being east and -900 wrapping to west.
  // The compass cancels the offset on the small screen but not on the large one.
  Case const cases[] = {
      {240, 320, 0, false, false, {0, -288}},     // north: up the screen
      {240, 320, 900, false, false, {288, 0}},    // east
      {240, 320, 1800, false, false, {0, 288}},
      {240, 320, 900, true, false, {0, -288}},    // rotated map: always up
      {240, 320, 900, false, true, {0, 0}},       // compass on a small screen
      {480, 640, 2700, false, true, {-576, 0}},
      {320, 240, -900, false, false, {-288, 0}},  // wrapped heading, height the shorter side
  };
  for (Case const & c : cases)
    EXPECT_EQ(LookAhead(c.w, c.h, c.heading, c.rotation, c.compass), c.want) << c.heading;
}

TEST(VehicleFollow, VehicleArrowPointsAlongTheHeading) {
  using A = std::array<QuarterPoint, 4>;
  // At heading 0 the tip lies 71 quarter units above the centre, with the rear corners on either
  // side and a notch point on the axis; the second flag shrinks the tip distance to 57.
  EXPECT_EQ(VehicleArrow(1000, 2000, 0, false, false),
            (A{{{1000, 1929}, {965, 2036}, {1000, 2020}, {1036, 2036}}}));
  EXPECT_EQ(VehicleArrow(1000, 2000, 0, true, false),
            (A{{{1000, 1943}, {972, 2029}, {1000, 2016}, {1029, 2029}}}));
  auto const east = VehicleArrow(0, 0, 900, false, false);
  EXPECT_EQ(east[0], (QuarterPoint{72, 0}));  // (576 + 4) / 8
  EXPECT_EQ(VehicleArrow(0, 0, 900, false, true)[0], (QuarterPoint{144, 0}));  // doubled
  // A heading one full turn further gives the identical arrow, so headings wrap modulo 3600.
  EXPECT_EQ(VehicleArrow(0, 0, 900 + 3600, false, false), east);
}

TEST(VehicleFollow, RemoteCommandsAndTheVehicleMarker) {
  struct Case {
    std::string_view text;
    RemoteAction action;
  };
  // "8" is recognised but maps to None, while "9", an empty text and "2729" without its trailing J
  // are Unknown.
  for (Case c : {Case{"A", RemoteAction::ZoomIn}, {"B", RemoteAction::ZoomOut},
                 {"4", RemoteAction::PanNorth}, {"5", RemoteAction::PanWest},
                 {"6", RemoteAction::PanEast}, {"7", RemoteAction::PanSouth},
                 {"8", RemoteAction::None}, {"2729J", RemoteAction::ToggleNight},
                 {"9", RemoteAction::Unknown}, {"2729", RemoteAction::Unknown},
                 {"", RemoteAction::Unknown}})
    EXPECT_EQ(RemoteCommandAction(c.text), c.action) << c.text;
  // The marker shows for status A, for type '3' even under status V, or for quality 2; a void
  // type-1 fix with quality 0 or an all-empty fix hides it.
  EXPECT_TRUE(ShowsVehicle(Fix('A', '1', "0")));
  EXPECT_TRUE(ShowsVehicle(Fix('V', '3', "0")));
  EXPECT_TRUE(ShowsVehicle(Fix('V', '1', "2")));
  EXPECT_FALSE(ShowsVehicle(Fix('V', '1', "0")));
  EXPECT_FALSE(ShowsVehicle(Fix('\0', '\0', "")));
}

}  // namespace
