/*
 * Picks one of 13 road styles from a road's header and word D and ties each style to a feature
 * class. It then turns that class's style code at a scale level into the mode and thick-line width
 * of one road pass.
 */
#include "mapview/road_style.hpp"

#include <algorithm>
#include <array>

#include "mapview/feature_class_table.hpp"

namespace mapview {
namespace {

constexpr std::array<int, kRoadStyles> kStyleClass = {113, 114, 115, 116, 117, 118, 119,
                                                      120, 121, 122, 123, 125, 126};
constexpr std::array<int, 5> kStyleMinimum = {300, 250, 200, 200, 150};

}  // namespace

int RoadStyleIndex(std::uint16_t header, std::uint16_t roadWordD) {
  int const roadClass = (header >> 7) & 0x1F;
  // Class 13 gives style 3, class 29 style 7, class 31 style 8.
  int style = roadClass < 28 ? roadClass / 4 : roadClass < 30 ? 7 : 8;
  int const type = (roadWordD >> 3) & 0xF;
  // First match wins: bit 7, then types 3 and 4, then bit 0, then type 9.
  if ((roadWordD & 0x80) != 0)
    style = 9;
  else if (type == 3 || type == 4)
    style = 11;
  else if ((roadWordD & 1) != 0)
    style = 12;
  else if (type == 9)
    style = 10;
  return style;
}

int RoadFeatureClass(int styleIndex) {
  return styleIndex >= 0 && styleIndex < kRoadStyles ? kStyleClass[static_cast<std::size_t>(styleIndex)] : 0;
}

bool IsSecondaryRoadClass(int c) {
  return c == 6 || c == 7 || c == 10 || c == 11 || c == 14 || c == 15 || c == 18 || c == 19 ||
         c == 22 || c == 23 || (c >= 26 && c <= 31);
}

int RoadWidthBase(double metresPerPixel) {
  double const w = metresPerPixel * 15.0;
  // 2.5 metres per pixel gives 37.
  return w > 15.0 ? static_cast<int>(std::min(w, 1e9)) : 15;
}

RoadPassStyle RoadPass(RoadPassInput const & in) {
  FeatureClass const & fc = FeatureClassOf(static_cast<unsigned>(RoadFeatureClass(in.styleIndex)));
  int const code = fc.StyleAt(in.level);
  // Style 10 is dashed at every level.
  if (in.styleIndex == 10) return {RoadMode::Dashed, 1};
  if (code == 2 || code == 10) return {RoadMode::Thin, 1};
  if (code == 3) return {RoadMode::Narrow, 3};
  if (code != 4 && code != 5) return {};
  int const level = std::clamp(in.level, 0, kScaleLevels - 1);
  // Example: b24 3, level 4 and w0 15 give 3*10*100/15 = 200.
  int width = fc.b24 * (14 - level) * 100 / std::max(in.w0, 1);
  width = std::max(width, 100);
  if (in.styleIndex >= 0 && in.styleIndex <= 4) {
    int const minimum = IsSecondaryRoadClass(in.roadClass) ? 150
                                                           : kStyleMinimum[static_cast<std::size_t>(in.styleIndex)];
    width = std::max(width, minimum);
  }
  if (in.raised) width += in.pass == 1 ? 50 : 10;
  // Halving follows the minimums, so a result can fall below 100; highlighting then lifts it to at
  // least 200.
  if (in.halfWidth) width /= 2;
  if (in.highlight != 0) width = std::max(width, 200);
  return {RoadMode::Band, width};
}

}  // namespace mapview
