// Label placement (box test, buckets, order, spacing), shield texts, street-label angles and
// the scale bar.
#include <gtest/gtest.h>

#include <string>

#include "mapview/label_set.hpp"
#include "mapview/map_renderer.hpp"
#include "mapview/scale_bar.hpp"

namespace mapview {
namespace {

Quad Rect(int x0, int y0, int x1, int y1) { return {{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}}; }

TEST(LabelBoxes, SeparatingEdges) {
  struct Case {
    char const * what;
    Quad a, b;
    bool overlap;
  };
  Quad const diamond{{{50, 40}, {60, 50}, {50, 60}, {40, 50}}};
  Case const cases[] = {
      {"apart", Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), false},
      {"crossing", Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), true},
      {"inside", Rect(0, 0, 30, 30), Rect(10, 10, 12, 12), true},
      {"sharing an edge", Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), true},
      // The boxes' bounding rectangles meet, the turned box does not.
      {"diamond beside a corner", Rect(0, 0, 44, 44), diamond, false},
      {"diamond over a corner", Rect(0, 0, 47, 47), diamond, true},
      {"reversed winding", Quad{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, Rect(5, 5, 8, 8), true},
  };
  for (auto const & c : cases) {
    std::uint32_t tests = 0;
    EXPECT_EQ(QuadsOverlap(c.a, c.b, tests), c.overlap) << c.what;
    EXPECT_EQ(QuadsOverlap(c.b, c.a, tests), c.overlap) << c.what;
    EXPECT_GT(tests, 0u);
  }
}

TEST(LabelBoxes, PlacementScreenMarginLayersAndBuckets) {
  LabelSet set;
  set.Reset(240, 160, 2, 56.0);
  EXPECT_TRUE(set.TryPlace(Rect(10, 10, 40, 20), 0));
  EXPECT_FALSE(set.TryPlace(Rect(30, 15, 60, 25), 0));   // meets the placed box
  EXPECT_TRUE(set.TryPlace(Rect(30, 15, 60, 25), 1));    // another layer
  EXPECT_TRUE(set.TryPlace(Rect(-90, 0, -80, 10), 0));   // inside the 100-pixel margin
  EXPECT_FALSE(set.TryPlace(Rect(-130, 0, -101, 10), 0));  // beyond it
  EXPECT_FALSE(set.TryPlace(Rect(350, 0, 360, 10), 0));
  EXPECT_EQ(set.Placed().size(), 3u);
  // Columns are 30 pixels, rows 20: the first box touches columns 0-1 and row 0-1.
  EXPECT_EQ(set.Placed()[0].buckets, 0x0303);
  // A box in other buckets costs no edge test.
  std::uint32_t const before = set.EdgeTests();
  EXPECT_TRUE(set.TryPlace(Rect(200, 130, 220, 140), 0));
  EXPECT_EQ(set.EdgeTests(), before);
  // A new frame forgets everything.
  set.Reset(240, 160, 3, 56.0);
  EXPECT_TRUE(set.Placed().empty());
  EXPECT_EQ(set.PixelShift(), 3);
}

TEST(LabelSet, OrderTextsAndSpacing) {
  LabelSet set;
  set.Reset(240, 160, 2, 56.0);
  int const a = set.AddText("Alpha", 2);
  EXPECT_EQ(set.AddText("Alpha", 2), a);  // stored once
  int const b = set.AddText("Beta", 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(set.Text(b), "Beta");
  EXPECT_EQ(set.TextGroup(b), 1);
  EXPECT_EQ(set.AddText("", 2), -1);
  LabelPoint const pts[] = {{0, 0}, {50, 0}};
  set.AddStreet(1, a, pts);
  set.Add(LabelKind::RoadNumber, 0, b, 5, 5);
  set.Add(LabelKind::Settlement, 1, a, 10, 10);
  set.Add(LabelKind::Settlement, 3, b, 5, 10);
  set.Add(LabelKind::Settlement, 1, b, 30, 10);
  set.Sort();
  auto const l = set.Labels();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].Kind(), LabelKind::Settlement);
  EXPECT_EQ(l[0].SizeClass(), 3);
  EXPECT_EQ(l[1].x, 30);  // same class: x descending
  EXPECT_EQ(l[2].x, 10);
  EXPECT_EQ(l[3].Kind(), LabelKind::RoadNumber);
  EXPECT_EQ(l[4].Kind(), LabelKind::StreetName);
  EXPECT_EQ(l[4].PointCount(), 2);
  // spacing = 72 - 3/2 min(trunc(sqrt(scale)), 45); 20 once the reduction passes 52.
  struct Case {
    double scale;
    int spacing;
  };
  Case const cases[] = {{4, 69}, {56, 62}, {1224, 21}, {1296, 20}, {1e6, 20}};
  for (auto const & c : cases) EXPECT_EQ(LabelSet::SpacingFor(c.scale), c.spacing) << c.scale;
}

TEST(RoadNumbers, ShieldTextsAndKinds) {
  struct Case {
    char const * text;
    std::vector<std::pair<std::string, int>> shields;
  };
  Case const cases[] = {
      {"M1", {{"M1", 2}}},
      {"123", {{"123", 1}}},
      {"1234", {{"1234", 1}}},
      {"(71)", {{"71", 1}}},
      {"[E60]", {{"E60", 2}}},
      {"M0,E71", {{"M0", 2}, {"E71", 2}}},
      {"(8)[E66],12", {{"8", 1}, {"E66", 2}, {"12", 1}}},
      {",,", {}},
      {"1,2,3,4,5,6,7,8,9,10,11,12", {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}, {"9", 1}, {"10", 1}}},
  };
  for (auto const & c : cases) {
    std::array<ShieldText, 10> out{};
    int const n = SplitShields(c.text, out);
    ASSERT_EQ(n, static_cast<int>(c.shields.size())) << c.text;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].text, c.shields[i].first) << c.text;
      EXPECT_EQ(out[i].kind, c.shields[i].second) << c.text;
    }
  }
}

TEST(StreetLabels, TextNeverReadsUpsideDown) {
  struct Case {
    int dx, dy, angle;
    bool reversed;
  };
  // Screen y grows downwards; angles are counter-clockwise from east.
  Case const cases[] = {
      {10, 0, 0, false},     // east
      {10, -10, 45, false},  // north-east
      {0, -10, 270, true},   // north: 90 turns to 270
      {-10, -10, 315, true}, // north-west: 135 -> 315
      {-10, 0, 0, true},     // west: 180 -> 0
      {-10, 10, 45, true},   // south-west: 225 -> 45
      {0, 10, 90, true},     // south: 270 turns to 90
      {10, 10, 315, false},  // south-east
  };
  for (auto const & c : cases) {
    bool reversed = false;
    EXPECT_EQ(StreetLabelAngle(c.dx, c.dy, reversed), c.angle) << c.dx << "," << c.dy;
    EXPECT_EQ(reversed, c.reversed) << c.dx << "," << c.dy;
  }
}

TEST(ScaleBar, ChoiceAndText) {
  struct Case {
    int width;
    double mpp;
    bool drawn;
    int metres;
    bool shorter;
  };
  Case const cases[] = {
      // Target 140: 125 m is 15 away, 150 m 10 away: 150 m.
      {240, 1.0, true, 150, false},
      // Target 140 at 1.1 m/px: 150 m = 136 px, 200 m = 182 px: the shorter 150 m.
      {240, 1.1, true, 150, true},
      // 480 wide: target 140 still (480/3 - 20); 640 wide: 193.
      {640, 10.0, true, 2000, false},
      {240, 0.01, false, 0, false},      // 2 m is already longer than the target
      {240, 1e6, false, 0, false},       // nothing within the first 41 candidates
      {240, 40.0, true, 5000, true},     // 125 px against 200 px
  };
  for (auto const & c : cases) {
    ScaleBarChoice const s = ChooseScaleBar(c.width, c.mpp);
    EXPECT_EQ(s.drawn, c.drawn) << c.mpp;
    if (!c.drawn) continue;
    EXPECT_EQ(s.metres, c.metres) << c.mpp;
    EXPECT_EQ(s.shorter, c.shorter) << c.mpp;
  }
  EXPECT_EQ(ScaleBarChoice{}.drawn, false);
  EXPECT_EQ(ChooseScaleBar(240, 1.0).pixels, 150);
  struct Text {
    int metres;
    char const * text;
  };
  Text const texts[] = {{150, "150 m"}, {3000, "3000 m"}, {5000, "5 Km"}, {12000, "12 Km"}};
  for (auto const & t : texts) EXPECT_EQ(ScaleBarText(t.metres).View(), t.text);
}

}  // namespace
}  // namespace mapview
