// qk7 draw-sample: a picture drawn by the drawing engine the way the map view draws, at twice
// the screen size and down-sampled: fill patterns of the home directory's skin, anti-aliased
// areas, roads of width 3, a dashed line, discs, a translucent band; optionally a night colour
// transform. For looking at the engine's output.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "draw/poly_draw.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/png_writer.hpp"

namespace qk7 {
namespace {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 320;

void DrawScene(draw::CBitmapDraw & buffer) {
  int const w = buffer.Width(), h = buffer.Height();
  for (int y = 0; y < h; ++y)
    std::fill(buffer.Row16(y), buffer.Row16(y) + w, draw::Rgb565(0xF2EFE9));
  draw::CPolyDraw poly;
  poly.SetBuffer(w, h, buffer.Data(), 16);

  // Ten patterned tiles (solid where the skin has no pattern file), each a slanted quadrangle.
  for (int i = 0; i < 10; ++i) {
    int const x = 40 + (i % 5) * 180, y = 40 + (i / 5) * 200;
    poly.SetColor(0x9FC89F);
    poly.SelectPattern(i + 1);
    draw::Point16 const quad[] = {
        {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + 20)},
        {static_cast<std::int16_t>(x + 150), static_cast<std::int16_t>(y)},
        {static_cast<std::int16_t>(x + 140), static_cast<std::int16_t>(y + 160)},
        {static_cast<std::int16_t>(x + 10), static_cast<std::int16_t>(y + 150)}};
    poly.FillPolygon(quad, false);
  }
  // A lake: a 40-point star in quarter pixels.
  poly.SetColor(0xAAD3DF);
  std::vector<draw::Point16> lake;
  for (int k = 0; k < 40; ++k) {
    double const a = 2 * M_PI * k / 40;
    double const r = 110 + 25 * std::sin(5 * a);
    lake.push_back({static_cast<std::int16_t>(4 * (480 + r * std::cos(a))),
                    static_cast<std::int16_t>(4 * (520 + r * std::sin(a)))});
  }
  poly.FillPolygon(lake, true);

  draw::LineDraw & line = poly.Line();
  line.SetWidth(3);
  line.SetPenColor(0x886666);
  line.SetFillColor(0xFFFFFF);
  line.DrawLine(10, 600, 950, 430, false);
  line.DrawLine(700, 10, 760, 630, false);
  line.SetWidth(2);
  line.SetDashMask(8);
  line.SetPenColor(0x904040);
  line.SetFillColor(0xE0C0C0);
  line.DrawLine(20, 20, 940, 380, true);

  draw::ScanDraw & scan = poly.Scan();
  for (int i = 0; i < 5; ++i) {
    int const cx = 4 * (120 + 160 * i), cs = 4 * 560;
    scan.SetPenColor(0x880000);
    scan.AntialiasedDiscPart(cx, cs, 4 * (6 + 2 * i), 0);
    scan.SetPenColor(0xFFFFE0);
    scan.AntialiasedDiscPart(cx, cs, 4 * (3 + i), 0);
  }
  scan.SetPenColorAlpha(0x80202080);
  for (int y = 300; y < 330; ++y) scan.TranslucentSpan(y, 0, w - 1);
}

int RunDrawSample(Args & args) {
  std::string night;
  bool missing = false;
  bool const hasNight = args.TakeOption("--night", night, missing);
  if (missing || !args.OnlyPositional() || args.Positional().size() != 1)
    return UsageError("draw-sample");
  int const transform = hasNight ? core::ParseDecimal(night) : 0;
  if (hasNight && (transform < 1 || transform > 8))
    return UsageError("draw-sample", "--night takes a transform 1-8");

  draw::CBitmapDraw buffer, screen;
  if (!buffer.Allocate(2 * kScreenWidth, 2 * kScreenHeight, 16) ||
      !screen.Allocate(kScreenWidth, kScreenHeight, 16))
    return kExitFailure;
  DrawScene(buffer);
  buffer.AntialiasW(screen);
  if (transform != 0) screen.ColorTransform(transform);
  std::string error;
  if (!WritePng(screen, args.Positional()[0], error)) {
    std::cerr << "qk7 draw-sample: " << error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

QK7_COMMAND("draw-sample", "draw-sample OUT.png [--night 1-8]", RunDrawSample);

}  // namespace
}  // namespace qk7
