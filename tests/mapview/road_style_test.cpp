// Road styles: the style index of a road, its feature class, and the mode and width of each
// road pass at a scale level.
#include <gtest/gtest.h>

#include "mapview/feature_class_table.hpp"
#include "mapview/road_style.hpp"

namespace mapview {
namespace {

std::uint16_t Header(int roadClass, int extra = 0) {
  return static_cast<std::uint16_t>(roadClass << 7 | 2 | extra);
}

TEST(RoadStyle, IndexFromClassAndRoadWord) {
  struct Case {
    int roadClass;
    std::uint16_t wordD;
    int style;
  };
  Case const cases[] = {
      {1, 0, 0},          {3, 0, 0},          {4, 0, 1},          {11, 0, 2},
      {12, 0, 3},         {19, 0, 4},         {23, 0, 5},         {27, 0, 6},
      {28, 0, 7},         {29, 0, 7},         {30, 0, 8},         {31, 0, 8},
      {5, 0x80, 9},       {5, 0x80 | 9 << 3, 9},                  {5, 3 << 3, 11},
      {5, 4 << 3 | 1, 11}, {5, 1, 12},        {5, 1 | 9 << 3, 12}, {5, 9 << 3, 10},
      {5, 1 << 3, 1},
  };
  for (auto const & c : cases)
    EXPECT_EQ(RoadStyleIndex(Header(c.roadClass), c.wordD), c.style) << c.roadClass << " " << c.wordD;
  int const classes[] = {113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 125, 126};
  for (int s = 0; s < kRoadStyles; ++s) EXPECT_EQ(RoadFeatureClass(s), classes[s]);
  EXPECT_EQ(RoadFeatureClass(13), 0);
}

TEST(RoadStyle, MotorwaysLeaveTheRoadPassAtLevels13And14WhileTheBackgroundMotorwayStays) {
  for (int level = 0; level < kScaleLevels; ++level) {
    RoadPassInput in;
    in.styleIndex = 0;
    in.roadClass = 1;
    in.level = level;
    RoadMode const mode = RoadPass(in).mode;
    if (level >= 13)
      EXPECT_EQ(mode, RoadMode::None) << level;
    else
      EXPECT_NE(mode, RoadMode::None) << level;
  }
  for (int level : {10, 11, 12}) EXPECT_EQ(FeatureClassOf(17).StyleAt(level), 2) << level;
}

TEST(RoadStyle, PassWidths) {
  struct Case {
    int style, roadClass, level, w0;
    bool half, raised;
    int highlight, pass;
    RoadMode mode;
    int width;
  };
  Case const cases[] = {
      // 32 * 14 * 100 / 15 = 2986 for a motorway at street level.
      {0, 1, 0, 15, false, false, 0, 1, RoadMode::Band, 2986},
      // Wide views: the style minimums (300, 250, 200, 200, 150).
      {0, 1, 5, 2000, false, false, 0, 1, RoadMode::Band, 300},
      {1, 4, 5, 2000, false, false, 0, 1, RoadMode::Band, 250},
      {2, 8, 5, 2000, false, false, 0, 1, RoadMode::Band, 200},
      {3, 12, 4, 2000, false, false, 0, 1, RoadMode::Band, 200},
      {4, 16, 0, 2000, false, false, 0, 1, RoadMode::Band, 150},
      // Secondary classes only get 150; styles beyond 4 only the general 100.
      {1, 6, 5, 2000, false, false, 0, 1, RoadMode::Band, 150},
      {5, 20, 0, 2000, false, false, 0, 1, RoadMode::Band, 100},
      // Raised sections: +50 in the outline pass, +10 otherwise; bit 14 halves; highlight 200.
      {4, 16, 0, 2000, false, true, 0, 1, RoadMode::Band, 200},
      {4, 16, 0, 2000, false, true, 0, 2, RoadMode::Band, 160},
      {0, 1, 5, 2000, true, false, 0, 1, RoadMode::Band, 150},
      {4, 16, 0, 2000, true, false, 2, 2, RoadMode::Band, 200},
      // Codes 2 and 3: thin and narrow; pedestrian streets always dashed; code 0 nothing.
      {0, 1, 11, 15, false, false, 0, 1, RoadMode::Thin, 1},
      {5, 20, 2, 15, false, false, 0, 1, RoadMode::Narrow, 3},
      {10, 30, 9, 15, false, false, 0, 1, RoadMode::Dashed, 1},
      {7, 28, 4, 15, false, false, 0, 1, RoadMode::None, 0},
  };
  for (auto const & c : cases) {
    RoadPassInput in{c.style, c.roadClass, c.half, c.raised, c.highlight, c.pass, c.level, c.w0};
    RoadPassStyle const s = RoadPass(in);
    EXPECT_EQ(s.mode, c.mode) << c.style << "/" << c.level;
    EXPECT_EQ(s.width, c.width) << c.style << "/" << c.level;
  }
}

TEST(RoadStyle, WidthBaseAndBandThreshold) {
  EXPECT_EQ(RoadWidthBase(0.5), 15);
  EXPECT_EQ(RoadWidthBase(2.45), 36);
  // A width of 120 is a band only in the supersampled picture.
  EXPECT_FALSE(DrawsAsBand(120, false));
  EXPECT_TRUE(DrawsAsBand(120, true));
  EXPECT_TRUE(DrawsAsBand(121, false));
  for (int c : {6, 7, 10, 11, 14, 15, 18, 19, 22, 23, 26, 27, 28, 29, 30, 31}) EXPECT_TRUE(IsSecondaryRoadClass(c)) << c;
  for (int c : {1, 2, 3, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25}) EXPECT_FALSE(IsSecondaryRoadClass(c)) << c;
}

}  // namespace
}  // namespace mapview
