/*
 * Tests LineDraw on 16-bit surfaces made by Make16. A fixture binds the surface with SetGeometry,
 * sets a red pen and a green fill, and reads pixels back or as text pictures. The cases cover
 * width-3 lines with pen sides around a fill core, a dash counter that carries on from one
 * DrawLine call to the next, and a three-pixel border that is never drawn. They also cover
 * clipping of long lines to that border and a golden picture of widths 1 to 3.
 */
#include "draw/line_draw.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "image_fixtures.hpp"

namespace {

using draw::CBitmapDraw;
using draw::LineDraw;

constexpr std::uint32_t kPen = 0xFF0000;
constexpr std::uint32_t kFill = 0x00FF00;
// Expected colours are converted with Rgb565 because the surface is 16-bit.
constexpr std::uint16_t kPen565 = draw::Rgb565(kPen);
constexpr std::uint16_t kFill565 = draw::Rgb565(kFill);

struct LineFixture {
  LineFixture(int w, int h) {
    draw_test::Make16(surface, w, h);
    line.SetGeometry(w, h, surface.Data(), 16);
    line.SetPenColor(kPen);
    line.SetFillColor(kFill);
  }
  std::uint32_t At(int x, int y) const { return surface.PixelAt(x, y); }
  // '#' pen, 'o' fill, '.' untouched.
  std::string Picture() const {
    std::string out;
    for (int y = 0; y < surface.Height(); ++y) {
      for (int x = 0; x < surface.Width(); ++x)
        out += At(x, y) == kPen565 ? '#' : At(x, y) == kFill565 ? 'o' : '.';
      out += '\n';
    }
    return out;
  }
  // Counts non-zero pixels, which the tests use as the number of pixels drawn on the fresh
  // surface.
  int Drawn() const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += At(x, y) != 0;
    return n;
  }
  CBitmapDraw surface;
  LineDraw line;
};

TEST(LineDraw, WidthThreeSidesLieAcrossTheLine) {
  LineFixture flat(120, 120);
  flat.line.SetWidth(3);
  ASSERT_TRUE(flat.line.DrawLine(10, 10, 100, 12, false));
  // Both end points fall on the fill core, not on a side.
  EXPECT_EQ(flat.At(10, 10), kFill565);
  EXPECT_EQ(flat.At(100, 12), kFill565);
  for (int x = 10; x <= 100; ++x) {  // every column: pen, fill, pen from top to bottom
    std::string column;
    for (int y = 0; y < 20; ++y)
      column += flat.At(x, y) == kPen565 ? '#' : flat.At(x, y) == kFill565 ? 'o' : '.';
    auto const first = column.find_first_not_of('.');
    ASSERT_NE(first, std::string::npos) << x;
    EXPECT_EQ(column.substr(first, 4), "#o#.") << x;
    // Nothing more may be drawn below the three pixels of the column.
    EXPECT_EQ(column.find_first_not_of('.', first + 3), std::string::npos) << x;
  }
  LineFixture steep(120, 120);
  steep.line.SetWidth(3);
  ASSERT_TRUE(steep.line.DrawLine(10, 10, 12, 100, false));
  EXPECT_EQ(steep.At(12, 100), kFill565);
  for (int y = 10; y <= 100; ++y) {  // every row: pen, fill, pen from left to right
    int x = 0;
    while (x < 120 && steep.At(x, y) == 0) ++x;
    ASSERT_LT(x, 118) << y;
    EXPECT_EQ(steep.At(x, y), kPen565);
    EXPECT_EQ(steep.At(x + 1, y), kFill565);
    EXPECT_EQ(steep.At(x + 2, y), kPen565);
    EXPECT_EQ(steep.At(x + 3, y), 0u);
  }
  // Rows 10…100 are 91 rows of exactly three pixels each, so no pixel lies outside them.
  EXPECT_EQ(steep.Drawn(), 91 * 3);
}

TEST(LineDraw, DashesRunOnAcrossSegments) {
  struct Case {
    int width;
    std::uint16_t mask;
    // This is the expected on/off state for the running dash counter. With mask 16 the state flips
    // every 16 pixels. With mask 3, width 1 needs both low bits set and width 2 needs either one.
    bool (*on)(unsigned counter);
  };
  Case const cases[] = {
      {1, 16, [](unsigned c) { return (c & 16) == 16; }},
      {1, 3, [](unsigned c) { return (c & 3) == 3; }},
      {2, 3, [](unsigned c) { return (c & 3) != 0; }},
      {3, 16, [](unsigned c) { return (c & 16) == 16; }},
  };
  for (Case const & c : cases) {
    LineFixture f(80, 40);
    f.line.SetWidth(c.width);
    f.line.SetDashMask(c.mask);
    ASSERT_TRUE(f.line.DrawLine(10, 10, 29, 10, true));
    ASSERT_TRUE(f.line.DrawLine(30, 10, 70, 10, true));  // continues at counter 20
    ASSERT_TRUE(f.line.DrawLine(70, 12, 70, 30, true));  // and on down, from 61
    for (int x = 10; x <= 70; ++x)
      EXPECT_EQ(f.At(x, 10), c.on(x - 10) ? kPen565 : kFill565)
          << "width " << c.width << " x " << x;
    // The vertical segment starts at counter 61 because the horizontal segments drew 20 + 41
    // pixels.
    for (int y = 12; y <= 30; ++y)
      EXPECT_EQ(f.At(70, y), c.on(61 + y - 12) ? kPen565 : kFill565)
          << "width " << c.width << " y " << y;
  }
  // Mask 16 on width 1: 16 fill pixels, then 16 pen pixels, across the segment joint at 30.
  LineFixture f(80, 20);
  // No SetDashMask here, and the expected row shows that the default behaves like mask 16.
  f.line.DrawLine(10, 10, 29, 10, true);
  f.line.DrawLine(30, 10, 60, 10, true);
  std::string row;
  for (int x = 10; x <= 60; ++x) row += f.At(x, 10) == kPen565 ? '#' : 'o';
  EXPECT_EQ(row, std::string(16, 'o') + std::string(16, '#') + std::string(16, 'o') + "###");
}

TEST(LineDraw, NothingWithinThreePixelsOfTheEdge) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // Surface 50 × 40: the clip rectangle is 3 … 47 by 3 … 37.
  Case const cases[] = {{0, 1, 49, 1}, {1, 0, 1, 39},    {0, 38, 49, 39}, {48, 0, 49, 39},
                        {2, 2, 2, 2},  {-50, 0, 100, 2}, {20, -5, 45, 2}, {0, 39, 2, 0}};
  // Each case lies wholly in the border or off the surface at every width, so DrawLine returns
  // false and draws nothing.
  for (int width = 1; width <= 3; ++width)
    for (Case const c : cases) {
      LineFixture f(50, 40);
      f.line.SetWidth(width);
      EXPECT_FALSE(f.line.DrawLine(c.x0, c.y0, c.x1, c.y1, false)) << c.x0 << "," << c.y0;
      EXPECT_EQ(f.Drawn(), 0);
    }
  LineFixture f(50, 40);
  // A line on the clip rectangle's top row is drawn end to end: 3…47 inclusive is 45 pixels.
  EXPECT_TRUE(f.line.DrawLine(3, 3, 47, 3, false));
  EXPECT_EQ(f.Drawn(), 45);
}

TEST(LineDraw, LinesCrossingTheEdgeAreCutAtTheClipRectangle) {
  LineFixture f(50, 40);
  ASSERT_TRUE(f.line.DrawLine(-100, 20, 25, 20, false));
  // The line from x = −100 is cut at x = 3 and ends at its own end point, 25.
  for (int x = 0; x < 50; ++x) EXPECT_EQ(f.At(x, 20) != 0, x >= 3 && x <= 25) << x;
  LineFixture d(50, 40);
  ASSERT_TRUE(d.line.DrawLine(-10, -10, 60, 60, false));  // the diagonal, cut at 3 and 37
  for (int i = 0; i < 40; ++i) EXPECT_EQ(d.At(i, i) != 0, i >= 3 && i <= 37) << i;
  // Only diagonal pixels 3…37 are drawn, 35 in all.
  EXPECT_EQ(d.Drawn(), 35);
  int const big = std::numeric_limits<int>::max();
  LineFixture e(50, 40);
  // Coordinates at the int limits give the same clipped diagonal.
  ASSERT_TRUE(e.line.DrawLine(-big, -big, big, big, false));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(e.At(i, i) != 0, i >= 3 && i <= 37) << i;
  // This steep line runs from (−big, big) to (−big + 1, −big), left of the surface, so nothing is
  // drawn.
  EXPECT_FALSE(e.line.DrawLine(-big, big, -big + 1, -big, false));
}

// The three widths in one picture: width 1 and 2 at a shallow slope (runs of equal length),
// width 3 flat (sides above and below) and steep (sides left and right).
TEST(LineDraw, GoldenWidths) {
  LineFixture f(24, 16);
  // Width 1 over 18 columns and 4 rows gives runs of 5, 4, 5 and 4 pixels.
  f.line.DrawLine(3, 3, 20, 6, false);
  f.line.SetWidth(2);
  f.line.DrawLine(3, 8, 12, 12, false);
  f.line.SetWidth(3);
  f.line.DrawLine(14, 10, 20, 11, false);
  f.line.DrawLine(20, 3, 21, 7, false);
  EXPECT_EQ(f.Picture(),
            "........................\n"
            "........................\n"
            "........................\n"
            "...#####...........#o#..\n"
            "........####.......#o#..\n"
            "............#####..#o#..\n"
            ".................####o#.\n"
            "....................#o#.\n"
            "...##...................\n"
            "...####.......####......\n"
            ".....####.....oooo###...\n"
            ".......####...####ooo...\n"
            ".........####.....###...\n"
            "...........##...........\n"
            "........................\n"
            "........................\n");
}

}  // namespace
