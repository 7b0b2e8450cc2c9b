#include "draw/poly_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "draw/pattern_file.hpp"
#include "image_fixtures.hpp"
#include "support/temp_device.hpp"

namespace {

using draw::CBitmapDraw;
using draw::CPolyDraw;
using draw::Point16;

// White drawn on black: a pixel covered by k of its 16 sub-samples has every channel at
// k ÷ 16 of full, so its red value tells k.
std::uint16_t CoverageColour(int k) {
  if (k >= 16) return 0xFFFF;
  return draw::Pack565(31 * k / 16, 63 * k / 16, 31 * k / 16);
}
int CoverageOf(std::uint32_t pixel) {
  for (int k = 0; k <= 16; ++k)
    if (CoverageColour(k) == pixel) return k;
  return -1;
}

struct PolyFixture {
  PolyFixture(int w, int h, std::uint16_t background = 0) {
    draw_test::Make16(surface, w, h, background);
    EXPECT_TRUE(poly.SetBuffer(w, h, surface.Data(), 16));
    poly.SetColor(0xFFFFFF);
  }
  std::uint32_t At(int x, int y) const { return surface.PixelAt(x, y); }
  // Coverage per pixel: '.' none, '1'…'9', 'a'…'f' partial, '#' full, '?' not a coverage colour.
  std::string Picture() const {
    std::string out;
    for (int y = 0; y < surface.Height(); ++y) {
      for (int x = 0; x < surface.Width(); ++x) {
        int const k = CoverageOf(At(x, y));
        out += k < 0 ? '?' : k == 0 ? '.' : k == 16 ? '#' : "0123456789abcdef"[k];
      }
      out += '\n';
    }
    return out;
  }
  CBitmapDraw surface;
  CPolyDraw poly;
};

TEST(PolyFill, SquareIsFullInsideAndPartialOnItsLowerAndRightEdges) {
  PolyFixture f(30, 30);
  Point16 const square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  ASSERT_TRUE(f.poly.FillPolygon(square, false));
  // Sub-rows 40…80 each span quarter pixels 40…80: pixels 10…19 get 4 sub-samples per sub-row,
  // pixel 20 one; pixel row 20 gets sub-row 80 only.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      int const perRow = x >= 10 && x <= 19 ? 4 : x == 20 ? 1 : 0;
      int const subRows = y >= 10 && y <= 19 ? 4 : y == 20 ? 1 : 0;
      EXPECT_EQ(f.At(x, y), CoverageColour(perRow * subRows)) << x << "," << y;
    }
}

// Rebinding the buffer between two fills (the map view does it every frame) must not leave
// the first polygon's crossings in the table for the second one.
TEST(PolyFill, RebindingForgetsThePreviousPolygon) {
  PolyFixture f(30, 30);
  Point16 const wide[] = {{2, 10}, {28, 10}, {28, 20}, {2, 20}};
  ASSERT_TRUE(f.poly.FillPolygon(wide, false));
  PolyFixture clean(30, 30);
  Point16 const narrow[] = {{12, 14}, {16, 14}, {16, 25}, {12, 25}};
  ASSERT_TRUE(clean.poly.FillPolygon(narrow, false));
  draw_test::Make16(f.surface, 30, 30, 0);
  ASSERT_TRUE(f.poly.SetBuffer(30, 30, f.surface.Data(), 16));
  ASSERT_TRUE(f.poly.FillPolygon(narrow, false));
  EXPECT_EQ(f.Picture(), clean.Picture());
}

TEST(PolyFill, ARowKeepsItsFirstTwentyCrossingsSorted) {
  // A comb of 11 teeth in quarter pixels: sub-row 30 crosses 22 edges at x = 0, 10, … 210.
  std::vector<Point16> comb;
  for (int i = 0; i < 11; ++i) {
    auto const x = static_cast<std::int16_t>(20 * i);
    comb.push_back({x, 60});
    comb.push_back({x, 0});
    comb.push_back({static_cast<std::int16_t>(x + 10), 0});
    comb.push_back({static_cast<std::int16_t>(x + 10), 60});
  }
  comb.push_back({210, 100});
  comb.push_back({0, 100});
  // Walked the other way round the edges enter from the right, so the first twenty are the
  // largest ones.
  std::vector<Point16> reversed(comb.rbegin(), comb.rend());
  struct Case {
    std::vector<Point16> const * points;
    int firstKept;
  };
  for (Case const c : {Case{&comb, 0}, Case{&reversed, 20}}) {
    PolyFixture f(80, 40);
    ASSERT_TRUE(f.poly.FillPolygon(*c.points, true));
    EXPECT_EQ(f.poly.TableBase(), 0);
    auto const row = f.poly.CrossingRow(30);
    ASSERT_EQ(row.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(row[i], c.firstKept + 10 * i) << i;
    EXPECT_GE(f.poly.DroppedCrossings(), 2u);
    EXPECT_EQ(f.poly.CrossingRow(70).size(), 2u);  // below the teeth: the base only
  }
}

// The crossing table covers every sub-row of the surface, so a polygon as tall as the surface
// fills to its bottom; so does one reaching far above it.
TEST(PolyFill, TallAndFarReachingPolygonsFillToTheBottom) {
  struct Case {
    std::int16_t top;
    bool quarterPixels;
  };
  for (Case const c : {Case{0, false}, Case{-5000, false}, Case{-32000, true}}) {
    PolyFixture f(40, 64);
    std::int16_t const bottom = c.quarterPixels ? 4 * 70 : 70;
    std::int16_t const right = c.quarterPixels ? 4 * 30 : 30;
    Point16 const rect[] = {{0, c.top}, {right, c.top}, {right, bottom}, {0, bottom}};
    ASSERT_TRUE(f.poly.FillPolygon(rect, c.quarterPixels));
    for (int y = 0; y < 64; ++y)
      for (int x : {0, 15, 29}) ASSERT_EQ(f.At(x, y), 0xFFFFu) << c.top << ": " << x << "," << y;
    EXPECT_EQ(f.poly.DroppedCrossings(), 0u);
  }
}

TEST(PolyFill, EveryStartingPointGivesTheSameFill) {
  // The square's corners and a point in the middle of each side, started at each of them.
  Point16 const ring[] = {{10, 10}, {15, 10}, {20, 10}, {20, 15},
                          {20, 20}, {15, 20}, {10, 20}, {10, 15}};
  PolyFixture reference(30, 30);
  ASSERT_TRUE(reference.poly.FillPolygon(ring, false));
  for (std::size_t start = 1; start < std::size(ring); ++start) {
    std::vector<Point16> rotated(std::begin(ring), std::end(ring));
    std::rotate(rotated.begin(), rotated.begin() + start, rotated.end());
    PolyFixture f(30, 30);
    ASSERT_TRUE(f.poly.FillPolygon(rotated, false));
    EXPECT_EQ(f.Picture(), reference.Picture()) << "start " << start;
  }
  EXPECT_EQ(reference.At(15, 15), 0xFFFFu);
}

TEST(PolyFill, BlackAndWideFillsCoverEveryPixel) {
  PolyFixture black(30, 30, 0xFFFF);
  black.poly.SetColor(0x000000);
  Point16 const square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  ASSERT_TRUE(black.poly.FillPolygon(square, false));
  EXPECT_EQ(black.At(15, 15), 0u);  // all sixteen sub-samples black
  EXPECT_EQ(black.At(10, 10), 0u);
  EXPECT_EQ(black.At(25, 25), 0xFFFFu);

  PolyFixture wide(1500, 6);
  Point16 const band[] = {{0, 1}, {1499, 1}, {1499, 4}, {0, 4}};
  ASSERT_TRUE(wide.poly.FillPolygon(band, false));
  for (int x : {0, 700, 1100, 1498}) EXPECT_EQ(wide.At(x, 2), 0xFFFFu) << x;
}

TEST(PolyFill, RefusesWhatItCannotDraw) {
  PolyFixture f(20, 20);
  Point16 const two[] = {{1, 1}, {10, 10}};
  Point16 const below[] = {{1, 30}, {10, 30}, {5, 40}};
  Point16 const flat[] = {{1, 5}, {10, 5}, {15, 5}};
  EXPECT_FALSE(f.poly.FillPolygon(two, false));
  EXPECT_FALSE(f.poly.FillPolygon(below, false));
  EXPECT_FALSE(f.poly.FillPolygon(flat, false));
  CPolyDraw unbound;
  Point16 const triangle[] = {{1, 1}, {10, 1}, {5, 8}};
  EXPECT_FALSE(unbound.FillPolygon(triangle, false));
  CBitmapDraw bytes;  // lines and polygons draw on 16-bit surfaces only
  ASSERT_TRUE(bytes.Allocate(20, 20, 8));
  CPolyDraw eightBit;
  EXPECT_FALSE(eightBit.SetBuffer(20, 20, bytes.Data(), 8));
  EXPECT_FALSE(eightBit.FillPolygon(triangle, false));
  EXPECT_FALSE(eightBit.DrawOutline(triangle, false));
  for (int i = 0; i < 400; ++i) ASSERT_EQ(bytes.Data()[i], 0) << i;
  EXPECT_EQ(f.Picture().find_first_not_of(".\n"), std::string::npos);
}

TEST(PolyFill, PatternsComeFromThePatternFile) {
  testing_support::TempDevice device;
  auto const patterns = draw::MakeDefaultPatternFile();
  device.WriteFile(device.HostPath("Quilmar K7/skin/default/pattern.dat"),
                   std::string(reinterpret_cast<char const *>(patterns.data()), patterns.size()));
  CBitmapDraw tiles;
  ASSERT_TRUE(tiles.DecodeBmp(std::span(patterns), 16));

  PolyFixture f(80, 80);
  ASSERT_TRUE(f.poly.SelectPattern(3));  // tile 2
  Point16 const square[] = {{0, 0}, {79, 0}, {79, 79}, {0, 79}};
  ASSERT_TRUE(f.poly.FillPolygon(square, false));
  // The first polygon fixed the origin from its quarter-pixel corners: y 64 − 0 → row 0.
  int const originY = f.poly.Scan().PatternOriginY();
  EXPECT_EQ(originY, 0);
  for (int y = 0; y < 78; y += 7)
    for (int x = 0; x < 78; x += 5)
      ASSERT_EQ(f.At(x, y), tiles.PixelAt(x % 64, 2 * 64 + (originY + y) % 64)) << x << "," << y;

  EXPECT_FALSE(f.poly.SelectPattern(11));  // only ten tiles are used
  EXPECT_EQ(f.poly.Scan().SelectedPattern(), -1);
}

TEST(PolyFill, AMissingPatternFileGivesSolidFills) {
  testing_support::TempDevice device;
  PolyFixture f(20, 20);
  EXPECT_FALSE(f.poly.SelectPattern(1));
  Point16 const square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  ASSERT_TRUE(f.poly.FillPolygon(square, false));
  EXPECT_EQ(f.At(5, 5), 0xFFFFu);
}

TEST(PolyFill, OutlineIsTheClosedRingOfLines) {
  PolyFixture f(30, 30);
  Point16 const triangle[] = {{5, 5}, {25, 5}, {5, 25}};
  ASSERT_TRUE(f.poly.DrawOutline(triangle, false));
  for (int i = 5; i <= 25; ++i) {
    EXPECT_EQ(f.At(i, 5), 0xFFFFu) << i;  // top edge
    EXPECT_EQ(f.At(5, i), 0xFFFFu) << i;  // left edge, the closing one
  }
  EXPECT_EQ(f.At(15, 15), 0xFFFFu);  // on the diagonal
  EXPECT_EQ(f.At(10, 10), 0u);       // inside stays empty
}

// A triangle and a thin sliver in quarter pixels: the anti-aliased edges as coverage.
TEST(PolyFill, GoldenTriangles) {
  PolyFixture f(16, 12);
  Point16 const triangle[] = {{4, 4}, {52, 12}, {20, 40}};
  Point16 const sliver[] = {{40, 36}, {62, 30}, {62, 32}};
  ASSERT_TRUE(f.poly.FillPolygon(triangle, true));
  ASSERT_TRUE(f.poly.FillPolygon(sliver, true));
  EXPECT_EQ(f.Picture(),
            "................\n"
            ".cb853..........\n"
            ".8#####db853....\n"
            ".1##########d1..\n"
            "..a########a....\n"
            "..2#######9.....\n"
            "...c#####6......\n"
            "...4###f5.....21\n"
            "....e#f3..146661\n"
            "....6d2...1.....\n"
            ".....1..........\n"
            "................\n");
}

}  // namespace
