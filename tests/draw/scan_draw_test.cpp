/*
 * Tests ScanDraw's span, disc and convex-shape primitives on 16-bit surfaces bound with
 * SetGeometry, together with the default pattern file. Spans blend into the surface either by the
 * pen's alpha or by a coverage value at their ends. Anti-aliased spans are summed in an
 * accumulator that ResetAccumulator clears and Flush writes out. Disc tests check the half-width
 * table and which rows and quarters are drawn. Convex tests compare FillConvex with OutlineConvex
 * pixel by pixel.
 */
#include "draw/scan_draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "draw/pattern_file.hpp"
#include "image_fixtures.hpp"

namespace {

using draw::CBitmapDraw;
using draw::ScanDraw;

struct ScanFixture {
  ScanFixture(int w, int h, std::uint16_t background = 0) {
    draw_test::Make16(surface, w, h, background);
    scan.SetGeometry(w, h, surface.Data(), 16);
  }
  std::uint32_t At(int x, int y) const { return surface.PixelAt(x, y); }
  CBitmapDraw surface;
  ScanDraw scan;
};

TEST(ScanDraw, TranslucentSpanBlendsByThePenAlpha) {
  std::uint16_t const under = draw::Pack565(8, 40, 16);  // 64, 160, 128 at 8 bits
  // The top byte weights the pixel underneath, so a = 0 gives about the pen colour and a = 0xFF
  // about the surface colour, as mix computes.
  for (std::uint32_t pen : {0x00FF8000u, 0x80FF8000u, 0xFFFF8000u}) {
    ScanFixture f(8, 2, under);
    f.scan.SetPenColorAlpha(pen);
    // x0 = −3 clips to 0, so pixels 0…5 of row 1 change and row 0 stays untouched.
    f.scan.TranslucentSpan(1, -3, 5);
    unsigned const a = pen >> 24;
    auto mix = [a](unsigned p, unsigned d) { return ((255 - a) * p + d * a) / 256; };
    std::uint16_t const expected =
        draw::Rgb565(mix(255, 64) << 16 | mix(128, 160) << 8 | mix(0, 128));
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(f.At(x, 1), x <= 5 ? expected : under) << std::hex << pen << " x " << x;
      EXPECT_EQ(f.At(x, 0), under);
    }
  }
}

TEST(ScanDraw, SoftSpanBlendsOnlyTheEndsThatAreShown) {
  std::uint16_t const pen = 0xFFFF;
  // End pixels mix by coverage ÷ 4 out of 64, so 200 gives 50.
  std::uint16_t const end = draw::Mix565(pen, 0, 200 / 4, 64);
  struct Case {
    int x0, x1;
    std::uint32_t left, inner, right;  // pixels 2, 4 and 6
  };
  Case const cases[] = {
      {2, 6, end, pen, end},
      {-3, 6, pen, pen, end},  // left end clipped: pixel 0 is inner
      {2, 20, end, pen, pen},
  };
  for (Case const c : cases) {
    ScanFixture f(10, 1);
    f.scan.SetPenColor(0xFFFFFF);
    f.scan.SoftSpan(0, c.x0, c.x1, 200);
    EXPECT_EQ(f.At(2, 0), c.left) << c.x0;
    EXPECT_EQ(f.At(4, 0), c.inner) << c.x0;
    EXPECT_EQ(f.At(6, 0), c.right) << c.x0;
    // A clipped end has no soft pixel, so spans from −3 or out to 20 reach the surface edge in
    // solid pen.
    EXPECT_EQ(f.At(0, 0), c.x0 < 0 ? pen : 0u);
    EXPECT_EQ(f.At(9, 0), c.x1 > 9 ? pen : 0u);
  }
}

TEST(ScanDraw, DiscTablesHoldHalfWidthsWithEightFractionalBits) {
  ScanDraw scan;
  // The expected value is √(r² − y²) × 255 truncated, for example 1275 at r = 5, y = 0.
  for (int r : {1, 5, 100, 240})
    for (int y : {-r, -r / 2, 0, r / 3, r})
      EXPECT_EQ(scan.DiscHalfWidth(r, y),
                static_cast<std::uint32_t>(std::sqrt(double(r * r - y * y)) * 255))
          << r << " " << y;
  // A radius above 240, or a row outside the radius, gives 0.
  EXPECT_EQ(scan.DiscHalfWidth(241, 0), 0u);
  EXPECT_EQ(scan.DiscHalfWidth(5, 6), 0u);
}

TEST(ScanDraw, DiscCoversRowsAboveAndThroughItsCentre) {
  ScanFixture f(30, 30);
  f.scan.SetPenColor(0xFFFFFF);
  f.scan.Disc(15, 15, 5);
  for (int y = 0; y < 30; ++y) {
    bool any = false;
    for (int x = 0; x < 30; ++x) any = any || f.At(x, y) != 0;
    // Rows centre − r … centre + r − 1; the top row's span has no width and coverage 0.
    EXPECT_EQ(any, y >= 11 && y <= 19) << y;
  }
  // Centre row: half-width 5 × 255 = 1275 → 4 pixels and coverage 251.
  std::uint16_t const end = draw::Mix565(0xFFFF, 0, 251 / 4, 64);
  EXPECT_EQ(f.At(11, 15), end);
  EXPECT_EQ(f.At(19, 15), end);
  for (int x = 12; x <= 18; ++x) EXPECT_EQ(f.At(x, 15), 0xFFFFu);
  EXPECT_EQ(f.At(10, 15), 0u);
  // Radius 0 and radius 241 both draw nothing.
  f.scan.Disc(5, 5, 0);
  f.scan.Disc(5, 5, 241);
  EXPECT_EQ(f.At(5, 5), 0u);
}

TEST(ScanDraw, AntialiasedDiscQuartersStayInTheirQuarter) {
  // Centre at pixel (10, 10): quarter-pixel 40, sub-row 40; radius 24 quarter pixels.
  struct Case {
    int part;
    bool left, right, up, down;
  };
  Case const cases[] = {{0, true, true, true, true},
                        {1, true, false, true, false},
                        {2, false, true, true, false},
                        {3, true, false, false, true},
                        {4, false, true, false, true}};
  for (Case const c : cases) {
    ScanFixture f(20, 20);
    f.scan.SetPenColor(0xFFFFFF);
    // Part 0 is the whole disc, and parts 1 to 4 are upper left, upper right, lower left and lower
    // right.
    f.scan.AntialiasedDiscPart(40, 40, 24, c.part);
    bool left = false, right = false, up = false, down = false;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        if (f.At(x, y) == 0) continue;
        left = left || x < 10;
        right = right || x > 10;
        up = up || y < 10;
        down = down || y > 10;
        // 24 quarter pixels is 6 pixels, so every drawn pixel lies within 6 of the centre.
        EXPECT_LE(std::abs(x - 10), 6) << c.part;
        EXPECT_LE(std::abs(y - 10), 6) << c.part;
      }
    EXPECT_EQ(left, c.left) << c.part;
    EXPECT_EQ(right, c.right) << c.part;
    EXPECT_EQ(up, c.up) << c.part;
    EXPECT_EQ(down, c.down) << c.part;
    if (c.part == 0) {
      EXPECT_EQ(f.At(10, 10), 0xFFFFu);
    }
  }
}

TEST(ScanDraw, AntialiasedSpansClampToTheSurface) {
  ScanFixture f(4, 2);
  f.scan.SetPenColor(0xFFFFFF);
  // Clears the sub-sample accumulator before four sub-rows are added; Flush then writes them out
  // as pixel row 0.
  f.scan.ResetAccumulator();
  for (int s = 0; s < 4; ++s) f.scan.AntialiasedSpan(s, -100, 100);
  // Sub-row 8 would be pixel row 2, off this 2-row surface, and spans wholly right or left of x
  // 0…15 add nothing, so pixel row 1 stays black.
  f.scan.AntialiasedSpan(8, 0, 15);    // below the surface
  f.scan.AntialiasedSpan(5, 16, 40);   // right of it
  f.scan.AntialiasedSpan(5, -40, -1);  // left of it
  f.scan.Flush();
  // x is clamped to 0 … 4 × width − 4: the last pixel gets one sub-sample per sub-row.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(f.At(x, 0), 0xFFFFu) << x;
  // Four of sixteen sub-samples give 4 ÷ 16 of full in each channel.
  EXPECT_EQ(f.At(3, 0), draw::Pack565(31 * 4 / 16, 63 * 4 / 16, 31 * 4 / 16));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(f.At(x, 1), 0u) << x;
}

// Pixels of a convex fill, and its outline's: the outline surrounds the fill without touching
// it and every outline pixel lies next to a filled one.
TEST(ScanDraw, ConvexOutlineSurroundsTheFill) {
  std::vector<draw::PixelPoint> const shapes[] = {
      {{10, 3}, {20, 10}, {14, 22}, {4, 16}},  // one winding
      {{4, 16}, {14, 22}, {20, 10}, {10, 3}},  // the other
      {{2, 2}, {25, 2}, {25, 4}, {2, 4}},
  };
  for (auto const & shape : shapes) {
    ScanFixture fill(30, 30);
    fill.scan.SetPenColor(0xFFFFFF);
    fill.scan.FillConvex(shape);
    ScanFixture ring(30, 30);
    ring.scan.SetPenColor(0xFFFFFF);
    ring.scan.OutlineConvex(shape);
    int filled = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        bool const in = fill.At(x, y) != 0;
        bool const edge = ring.At(x, y) != 0;
        filled += in;
        // No pixel may be both filled and on the outline.
        ASSERT_FALSE(in && edge) << x << "," << y;
        bool nearFill = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) nearFill = nearFill || fill.At(x + dx, y + dy) != 0;
        if (edge) {
          EXPECT_TRUE(nearFill) << x << "," << y;
        }
        // Every unfilled pixel touching the fill, diagonals included, must be on the outline.
        if (!in && nearFill) {
          EXPECT_TRUE(edge) << x << "," << y;
        }
      }
    EXPECT_GT(filled, 40);
  }
  ScanFixture f(30, 30);  // the vertices lie in the filled area
  f.scan.SetPenColor(0xFFFFFF);
  f.scan.FillConvex(shapes[0]);
  for (auto const p : shapes[0]) EXPECT_NE(f.At(p.x, p.y), 0u) << p.x << "," << p.y;
}

TEST(DefaultPatterns, TenReadableTilesOfSixtyFourPixels) {
  auto const file = draw::MakeDefaultPatternFile();
  CBitmapDraw tiles;
  // The pattern file decodes as a BMP of ten 64 × 64 tiles stacked vertically.
  ASSERT_TRUE(tiles.DecodeBmp(std::span(file), 16));
  ASSERT_EQ(draw::DefaultPatternNames().size(), 10u);
  EXPECT_EQ(tiles.Width(), 64);
  EXPECT_EQ(tiles.Height(), 64 * 10);
  std::set<std::vector<std::uint32_t>> distinct;
  for (int t = 0; t < 10; ++t) {
    std::vector<std::uint32_t> pixels;
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        pixels.push_back(tiles.PixelAt(x, 64 * t + y));
        colours.insert(pixels.back());
      }
    // Each tile uses exactly two colours.
    EXPECT_EQ(colours.size(), 2u) << draw::DefaultPatternNames()[t];
    distinct.insert(pixels);
  }
  // No two tiles are equal pixel for pixel.
  EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
