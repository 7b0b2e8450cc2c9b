#pragma once
// The scale bar: a round distance close to a third of the screen width, drawn near the
// bottom-left corner with its text.

#include <array>
#include <cstdint>

#include "draw/font_draw.hpp"
#include "draw/scan_draw.hpp"
#include "mapdb/fixed_text.hpp"

namespace mapview {

inline constexpr std::array<std::int32_t, 42> kScaleBarMetres = {
    2,     5,     10,    15,    20,     25,     30,     50,     75,     100,    125,
    150,   200,   250,   350,   500,    750,    1000,   1250,   1500,   2000,   2500,
    3000,  5000,  8000,  10000, 12000,  15000,  20000,  25000,  30000,  35000,  40000,
    50000, 75000, 100000, 125000, 150000, 200000, 250000, 350000, 500000};

struct ScaleBarChoice {
  bool drawn = false;
  std::int32_t metres = 0;
  int pixels = 0;
  bool shorter = false;  // the candidate below the first longer one was taken
  int target = 0;
};

ScaleBarChoice ChooseScaleBar(int screenWidth, double metresPerPixel);
// "%d m" up to 3000 m, else "%d Km" in whole kilometres.
mapdb::FixedText<24> ScaleBarText(std::int32_t metres);

// Draws the chosen bar on `scan`'s surface and its text with `font` (already bound to it).
void DrawScaleBar(ScaleBarChoice const & choice, draw::ScanDraw & scan, draw::CFontDraw & font,
                  bool largeScreen);

}  // namespace mapview
