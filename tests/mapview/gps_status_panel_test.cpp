/*
 * Tests GpsStatusPanel: the static helpers that place satellites on the sky plot, build gauge
 * dashes and the course needle, pick the status box texts and colours, and format numbers and the
 * date. It then tests Draw onto a 240 x 260 16-bit bitmap. The drawing fixture writes the default
 * sky chart into a temporary device first, because Draw depends on LoadPicture having read it.
 * Without the chart, Draw returns false and the sampled pixels stay zero.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "mapview/gps_status_panel.hpp"
#include "support/temp_device.hpp"

namespace {

using mapview::GpsStatusPanel;
using mapview::PanelPoint;

TEST(GpsStatusPanel, SatellitesArePlacedOnTheSkyPlot) {
  struct Case {
    std::int32_t elevation, azimuth;
    PanelPoint want;
  };
  // The plot centre is (120, 94), and the horizon lies 80 pixels out, shrinking linearly with
  // elevation: 45 degrees gives 80 * 45 / 90 = 40, hence (120, 54). Azimuth turns clockwise from
  // north, so 90 moves along +x and 180 along +y.
  Case const cases[] = {
      {90, 0, {120, 94}},  {90, 250, {120, 94}},  // zenith: the centre
      {0, 0, {120, 14}},   {0, 90, {200, 94}},    // north up, east right
      {0, 180, {120, 174}}, {0, 270, {40, 94}},
      {45, 0, {120, 54}},
  };
  for (Case const & c : cases)
    EXPECT_EQ(GpsStatusPanel::SatellitePosition(c.elevation, c.azimuth), c.want)
        << c.elevation << "/" << c.azimuth;
  // Hostile values from the receiver stay finite pixels.
  PanelPoint const far = GpsStatusPanel::SatellitePosition(INT_MIN, INT_MAX);
  EXPECT_LE(std::abs(far.x), 30000);
  EXPECT_LE(std::abs(far.y), 30000);
}

TEST(GpsStatusPanel, GaugeDrawsOneDashPerNineUnitsUpToAFullTurn) {
  std::array<std::array<PanelPoint, 4>, 40> dashes;
  struct Case {
    double value;
    int dashes;
  };
  // The count is the value divided by 9, rounded up and capped at 40 (360 / 9): 10 gives 2, 19
  // gives 3 and 5000 gives 40, while negative and NaN values give none.
  for (Case c : {Case{0, 0}, {8.9, 1}, {9, 1}, {10, 2}, {18, 2}, {19, 3}, {359, 40}, {5000, 40},
                 {-3, 0}, {NAN, 0}})
    EXPECT_EQ(GpsStatusPanel::GaugeDashes(c.value, 91, 87, dashes), c.dashes) << c.value;
  ASSERT_EQ(GpsStatusPanel::GaugeDashes(10, 91, 87, dashes), 2);
  // The first dash starts at the top and runs 5 degrees clockwise.
  EXPECT_EQ(dashes[0], (std::array<PanelPoint, 4>{{{120, 3}, {128, 3}, {128, 7}, {120, 7}}}));
  EXPECT_GT(dashes[1][0].x, dashes[0][1].x);  // the next one further round
}

TEST(GpsStatusPanel, NeedlePointsAlongTheCourse) {
  auto const north = GpsStatusPanel::NeedlePoints(0);
  // The needle turns about (208, 32): its tip is 28 pixels above the centre for north and 28 to
  // the right for east.
  EXPECT_EQ(north, (std::array<PanelPoint, 4>{{{208, 4}, {218, 32}, {198, 32}, {208, 27}}}));
  auto const east = GpsStatusPanel::NeedlePoints(90);
  EXPECT_EQ(east[0], (PanelPoint{236, 32}));
  EXPECT_EQ(GpsStatusPanel::NeedlePoints(450), east);  // wrapped
  // NaN gives the same needle as course 0.
  EXPECT_EQ(GpsStatusPanel::NeedlePoints(NAN), north);
}

TEST(GpsStatusPanel, StatusBoxesByFixAndBlinkOncePerSecond) {
  gps::GpsFix fix;
  struct Case {
    char status, fixType;
    std::string quality;
    bool active;
    std::uint32_t tick;
    std::string first, second;
    std::uint32_t color;
  };
  // Without fix data the first box reads LINK, red at tick 1000 and yellow at 2500. With data, fix
  // type 3 and 2 give 3D and 2D, and type 1 gives VALID except with status V and quality 0, which
  // gives N/A. Qualities 1, 2 and 3 put SPS, DGPS and PPS in the second box.
  Case const cases[] = {
      {'A', '3', "2", false, 1000, "LINK", "", 0xFF0000},
      {'A', '3', "2", false, 2500, "LINK", "", 0xFFFF00},
      {'A', '3', "2", true, 1000, "3D", "DGPS", 0x00FF00},
      {'A', '2', "3", true, 2000, "2D", "PPS", 0xFFFFFF},
      {'A', '1', "0", true, 3000, "VALID", "", 0x00FF00},
      {'V', '1', "1", true, 3000, "VALID", "SPS", 0x00FF00},
      {'V', '1', "0", true, 4000, "N/A", "", 0xFFFFFF},
  };
  for (Case const & c : cases) {
    fix.status = c.status;
    fix.fixType = c.fixType;
    fix.fixQuality.Assign(c.quality);
    auto const boxes = GpsStatusPanel::StatusBoxes(&fix, c.active, c.tick);
    EXPECT_EQ(boxes[0].text, c.first) << c.tick;
    EXPECT_EQ(boxes[1].text, c.second) << c.tick;
    EXPECT_EQ(boxes[0].color, c.color) << c.first << " at " << c.tick;
  }
  // A null fix gives LINK even when active is true.
  EXPECT_EQ(GpsStatusPanel::StatusBoxes(nullptr, true, 0)[0].text, "LINK");
}

TEST(GpsStatusPanel, Texts) {
  // Two integer digits and two decimals, zero-padded; NaN prints as zero.
  EXPECT_EQ(GpsStatusPanel::DopText(1.8), "01.80");
  EXPECT_EQ(GpsStatusPanel::DopText(12.5), "12.50");
  EXPECT_EQ(GpsStatusPanel::DopText(NAN), "00.00");
  // Numbers are padded to two digits but never cut.
  EXPECT_EQ(GpsStatusPanel::SatelliteNumber(7), "07");
  EXPECT_EQ(GpsStatusPanel::SatelliteNumber(123), "123");
  platform::SystemTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = 7;
  t.minute = 5;
  t.second = 1;
  EXPECT_EQ(GpsStatusPanel::DateLine(t), "2024-03-09  -  07:05:01");
}

class GpsStatusPanelDraw : public testing::Test {
protected:
  GpsStatusPanelDraw() {
    // The chart is generated in memory and written at the path LoadPicture reads below.
    auto const chart = mapview::MakeDefaultSkyChart();
    device.WriteFile(device.HostPath("Quilmar K7/res/celestial2b.dat"),
                     std::string_view(reinterpret_cast<char const *>(chart.data()), chart.size()));
    target.Allocate(240, 260, 16);
  }
  std::uint16_t At(int x, int y) const { return target.Row16(y)[x]; }
  testing_support::TempDevice device;
  draw::CBitmapDraw target;
  GpsStatusPanel panel;
};

TEST_F(GpsStatusPanelDraw, ChartSatellitesGaugesAndTheBlinkingLinkBox) {
  ASSERT_TRUE(panel.LoadPicture("/Quilmar K7/res/celestial2b.dat"));
  gps::GpsFix fix;
  fix.satellites[0] = {5, 90, 0, 40, 1};   // used, at the zenith
  fix.satellites[1] = {17, 0, 0, 30, 0};   // not used, on the northern horizon
  fix.speedKmh = 9;
  fix.epeM = 0;
  ASSERT_TRUE(panel.Draw(target, &fix, true, 1000));
  // Matching SatellitePosition, the used satellite is drawn blue at (120, 94) and the unused one
  // pale yellow at (120, 14).
  EXPECT_EQ(At(120, 94), draw::Rgb565(0x0000FF));
  EXPECT_EQ(At(120, 14), draw::Rgb565(0xFFFFE0));
  // Speed 9 gives one dash, as GaugeDashes counts; (123, 5) lies in the first dash's y range 3 to
  // 7, and the pixel checked next is 10 rows lower, outside that range.
  EXPECT_EQ(At(123, 5), draw::Rgb565(0x000088));  // the one dash of speed 9
  EXPECT_NE(At(120 - 3, 5 + 10), draw::Rgb565(0x000088));
  EXPECT_NE(At(123, 10), draw::Rgb565(0x880000));  // error 0: no inner dash
  EXPECT_EQ(At(211, 20), draw::Rgb565(0x000080));  // the needle points north
  EXPECT_EQ(At(208, 44), At(200, 44));             // and nothing below the centre
  // Below the chart the blended fill.
  EXPECT_NE(At(100, 250), 0);

  // No fix data arriving: the first box blinks red and yellow, the sky stays empty.
  target.Allocate(240, 260, 16);
  ASSERT_TRUE(panel.Draw(target, &fix, false, 1000));
  // Tick 1000 gives red, as in StatusBoxes, while the neighbouring pixel (9, 14) stays black.
  EXPECT_EQ(At(10, 15), draw::Rgb565(0xFF0000));
  EXPECT_EQ(At(9, 14), draw::Rgb565(0x000000));
  EXPECT_NE(At(120, 94), draw::Rgb565(0x0000FF));
  // A null fix at tick 2000 turns the same box yellow.
  ASSERT_TRUE(panel.Draw(target, nullptr, false, 2000));
  EXPECT_EQ(At(10, 15), draw::Rgb565(0xFFFF00));
}

TEST_F(GpsStatusPanelDraw, WithoutTheChartNothingIsDrawn) {
  EXPECT_FALSE(panel.LoadPicture("/Quilmar K7/res/missing.dat"));
  gps::GpsFix fix;
  EXPECT_FALSE(panel.Draw(target, &fix, true, 0));
  // Every seventh pixel in both directions is sampled.
  for (int y = 0; y < target.Height(); y += 7)
    for (int x = 0; x < target.Width(); x += 7) ASSERT_EQ(At(x, y), 0);
}

}  // namespace
