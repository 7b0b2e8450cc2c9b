#pragma once
// How a road is drawn: its style index (from the road class and road word D), the feature
// class of that style, and the mode and width of each road pass at a scale level.

#include <cstdint>

namespace mapview {

inline constexpr int kRoadStyles = 13;

// Style index 0..12 from the road header (class in bits 7-11) and road word D.
int RoadStyleIndex(std::uint16_t header, std::uint16_t roadWordD);
// Feature class of a style index (113..126); 0 outside 0..12.
int RoadFeatureClass(int styleIndex);
// Classes 6, 7, 10, 11, 14, 15, 18, 19, 22, 23 and 26-31 draw narrower.
bool IsSecondaryRoadClass(int roadClass);
// Header bit 14 halves the width and marks no centre line.
inline bool HalfWidthRoad(std::uint16_t header) { return (header & 0x4000) != 0; }
// Road word D bits 3-6 equal to 0.
inline bool PlainRoad(std::uint16_t roadWordD) { return ((roadWordD >> 3) & 0xF) == 0; }

enum class RoadMode : std::uint8_t { None, Thin, Narrow, Dashed, Band };

struct RoadPassStyle {
  RoadMode mode = RoadMode::None;
  int width = 0;  // thick-line width value; 0 when nothing is drawn
};

struct RoadPassInput {
  int styleIndex = 0;
  int roadClass = 0;
  bool halfWidth = false;
  bool raised = false;
  int highlight = 0;  // 0 none, 1..3 route highlighting
  int pass = 1;       // 1 outline, 2 fill, 3 centre line
  int level = 0;
  int w0 = 15;        // max(15, trunc(metres per pixel * 15))
};
RoadPassStyle RoadPass(RoadPassInput const & in);

// The width base of a view.
int RoadWidthBase(double metresPerPixel);
// Wide roads are bands; narrower ones a 3-pixel line, unless the picture is supersampled.
inline bool DrawsAsBand(int width, bool supersampling) { return width > 120 || supersampling; }

}  // namespace mapview
