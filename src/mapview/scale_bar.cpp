/*
 * Picks the listed distance whose pixel length lies nearest a target near a third of the screen
 * width. It then draws that distance as a framed five-segment bar with ticks and a ScaleBarText
 * label.
 */
#include "mapview/scale_bar.hpp"

#include <algorithm>
#include <cstdio>

namespace mapview {

ScaleBarChoice ChooseScaleBar(int screenWidth, double metresPerPixel) {
  ScaleBarChoice c;
  // A 480-pixel screen gets 140, a 720-pixel one 220.
  c.target = std::max(140, screenWidth / 3 - 20);
  // Zero, negative or NaN scales leave the bar undrawn.
  if (!(metresPerPixel > 0.0)) return c;
  auto const pixelsOf = [&](std::size_t i) { return kScaleBarMetres[i] / metresPerPixel; };
  std::size_t first = 0;
  while (first < 41 && pixelsOf(first) <= c.target) ++first;
  // Nothing longer within the first 41, or already 2 m is longer: no bar.
  if (first >= 41 || first == 0) return c;
  double const longer = pixelsOf(first) - c.target;
  double const shorter = c.target - pixelsOf(first - 1);
  // Example: at 10 metres per pixel, 1250 m falls 15 px short of 140 and 1500 m is 10 px over, so
  // 1500 m is taken; ties take the longer.
  std::size_t const pick = shorter < longer ? first - 1 : first;
  c.drawn = true;
  c.shorter = pick != first;
  c.metres = kScaleBarMetres[pick];
  c.pixels = static_cast<int>(pixelsOf(pick) + 0.5);
  return c;
}

mapdb::FixedText<24> ScaleBarText(std::int32_t metres) {
  char buffer[24];
  if (metres <= 3000)
    std::snprintf(buffer, sizeof buffer, "%d m", static_cast<int>(metres));
  else
    std::snprintf(buffer, sizeof buffer, "%d Km", static_cast<int>(metres / 1000));
  mapdb::FixedText<24> text;
  text.Assign(buffer);
  return text;
}

void DrawScaleBar(ScaleBarChoice const & choice, draw::ScanDraw & scan, draw::CFontDraw & font,
                  bool largeScreen) {
  if (!choice.drawn || !scan.HasPixels()) return;
  int const s = largeScreen ? 2 : 1;
  int const left = 10 * s;
  int const barHeight = 3 * s;
  int const bottom = scan.Height() - 8 * s;
  int const top = bottom - barHeight + 1;
  // Red when the bar is at most the target, blue when it is longer.
  std::uint32_t const color = choice.shorter ? 0xFF0000 : 0x0000FF;
  // Frame, then five alternating segments inside it.
  scan.SetPenColor(color);
  // The frame reaches one row above and below the bar and past both ends; the segments then
  // overpaint its inside.
  for (int row = top - 1; row <= bottom + 1; ++row) scan.Span(row, left - 1, left + choice.pixels + 1);
  for (int k = 0; k < 5; ++k) {
    int const x0 = left + choice.pixels * k / 5;
    int const x1 = left + choice.pixels * (k + 1) / 5 - 1;
    scan.SetPenColor(k % 2 == 0 ? 0xFFFFFF : color);
    for (int row = top; row <= bottom; ++row) scan.Span(row, x0, x1);
    // Tick marks above every segment boundary.
    scan.SetPenColor(color);
    // Ticks fill the 3*s rows above the frame; the first starts at the bar's left edge.
    for (int row = top - 1 - 3 * s; row < top - 1; ++row) scan.Span(row, x0 - 1 + (k == 0), x0 + (s - 1));
  }
  for (int row = top - 1 - 3 * s; row < top - 1; ++row)
    scan.Span(row, left + choice.pixels, left + choice.pixels + s);
  auto const text = ScaleBarText(choice.metres);
  font.SetTextColor(0x000000);
  font.SetEdgeColor(0xDDFFFF);
  font.SetHalo(true);
  font.DrawText(largeScreen ? 15 : 14, top - 3 * s - 3, text.View());
}

}  // namespace mapview
