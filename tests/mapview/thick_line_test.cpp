// The thick-line drawer: square roots, bands, caps and joints, one-way arrows and chevrons,
// the arrow buffer's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "mapview/thick_line.hpp"

namespace mapview {
namespace {

TEST(SqrtTable, RoundsUpFromASixteenth) {
  struct Case {
    int i, value;
  };
  // sqrt 17 = 4.123 (fraction above 1/16 gives 5); sqrt 16.5 is not whole but 16 -> 4;
  // sqrt 65 = 8.062 (below 1/16: 8); sqrt 66 = 8.124 -> 9.
  Case const cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {16, 4}, {17, 5}, {65, 8}, {66, 9}, {19999, 142}};
  for (auto const & c : cases) EXPECT_EQ(SqrtTable()[c.i], c.value) << c.i;
  EXPECT_EQ(StepLength(3, 4), 5);
  EXPECT_EQ(StepLength(300, 400), 500);  // beyond the table: rounded root
  EXPECT_EQ(StepLength(100, 100), 141);
}

struct Canvas {
  draw::CBitmapDraw surface;
  draw::ScanDraw scan;
  ThickLine thick;
  explicit Canvas(bool supersampling = false, int w = 120, int h = 80) {
    surface.Allocate(w, h, 16);
    scan.SetGeometry(w, h, surface.Data(), 16);
    thick.Bind(&scan, supersampling);
  }
  int Painted() const {
    int n = 0;
    for (int y = 0; y < surface.Height(); ++y)
      for (int x = 0; x < surface.Width(); ++x) n += surface.Row16(y)[x] != 0;
    return n;
  }
  bool At(int x, int y) const { return surface.Row16(y)[x] != 0; }
};

TEST(ThickLine, BandCoversItsHalfWidthOnBothSides) {
  Canvas c;
  // Width 256: W = 1024, half-width 8 sub-pixels = 2 pixels.
  c.thick.Start(4 * 10, 4 * 40, 256, 1, false);
  EXPECT_EQ(c.thick.WidthValue(), 1024);
  c.thick.LineTo(4 * 100, 4 * 40, false);
  EXPECT_EQ(c.surface.Row16(40)[50], draw::Rgb565(0x888888));
  for (int y : {38, 39, 40, 41, 42}) EXPECT_TRUE(c.At(50, y)) << y;
  for (int y : {35, 36, 44, 45}) EXPECT_FALSE(c.At(50, y)) << y;
  EXPECT_FALSE(c.At(5, 40));
  EXPECT_FALSE(c.At(105, 40));
  EXPECT_EQ(c.thick.PenX(), 400);
  // A zero-length step draws nothing.
  int const before = c.Painted();
  c.thick.LineTo(4 * 100, 4 * 40, true);
  EXPECT_EQ(c.Painted(), before);
}

TEST(ThickLine, ColourModesCapsAndWideMode) {
  struct Case {
    bool ss;
    int mode;
    std::uint32_t color;
    int w;
    bool wide;
  };
  Case const cases[] = {{false, 1, 0x888888, 400, false}, {false, 2, 0x000000, 400, false},
                        {true, 1, 0x444444, 800, false},  {true, 2, 0x440000, 2000, true}};
  for (auto const & k : cases) {
    Canvas c(k.ss);
    c.thick.Start(4 * 60, 4 * 40, 100, k.mode, true);
    EXPECT_EQ(c.thick.WidthValue(), k.w);
    EXPECT_EQ(c.thick.WideMode(), k.wide);
    EXPECT_EQ(c.scan.Pen565(), draw::Rgb565(k.color));
    // The start cap has radius ((W + 32) / 128) >> 2 pixels.
    int const r = c.thick.CapRadius();
    EXPECT_EQ(r, ((k.w + 32) / 128) >> 2);
    // Disc rows run from centre - r to centre + r - 1.
    if (r >= 2) {
      EXPECT_TRUE(c.At(60, 39));
    }
    EXPECT_FALSE(c.At(60 + r + 2, 39));
  }
  // Mode 0 keeps the caller's pen.
  Canvas c;
  c.scan.SetPenColor(0x123456);
  c.thick.Start(0, 0, 100, 0, false);
  EXPECT_EQ(c.scan.Pen565(), draw::Rgb565(0x123456));
}

TEST(ThickLine, OneWayArrowsOnlyOnLongSteps) {
  struct Case {
    bool ss;
    int stepSubPixels;
    int points;
  };
  // 149 screen sub-pixels get none, 150 one triangle; the buffer is twice as fine with
  // supersampling.
  Case const cases[] = {{false, 149, 0}, {false, 150, 3}, {true, 298, 0}, {true, 300, 3}};
  for (auto const & k : cases) {
    Canvas c(k.ss, 240, 160);
    c.thick.ClearArrows();
    c.thick.Start(40, 200, 100, 1, false);
    c.thick.LineToWithArrows(40 + k.stepSubPixels, 200, 2);
    EXPECT_EQ(c.thick.ArrowPointCount(), k.points) << k.stepSubPixels;
  }
  // The arrow points along the step: its tip lies beyond its base.
  Canvas c(false, 240, 160);
  c.thick.Start(40, 200, 100, 1, false);
  c.thick.LineToWithArrows(840, 200, 2);
  auto const p = c.thick.ArrowPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_GT(p[0].x, p[1].x);
  EXPECT_EQ(p[1].x, p[2].x);
  EXPECT_LT(p[1].y, p[2].y);
  c.thick.DrawArrows(0xFFFFFF, 0xFFFFFF);
  EXPECT_EQ(c.surface.Row16(p[0].y)[p[0].x - 2], draw::Rgb565(0xFFFFFF));
}

TEST(ThickLine, ChevronSpacingCarriesOverAndTheBufferIsBounded) {
  // t = 2: a chevron every 160 sub-pixels of running distance, two triangles each.
  Canvas c(false, 400, 100);
  c.thick.SetArrowSize(2);
  c.thick.ClearArrows();
  c.thick.Start(0, 200, 100, 1, false);
  c.thick.LineToWithArrows(100, 200, 1);  // 100: none yet
  EXPECT_EQ(c.thick.ArrowPointCount(), 0);
  c.thick.LineToWithArrows(200, 200, 1);  // 160 reached inside this step
  EXPECT_EQ(c.thick.ArrowPointCount(), 6);
  c.thick.LineToWithArrows(500, 200, 1);  // 320 and 480
  EXPECT_EQ(c.thick.ArrowPointCount(), 18);
  // Far more than fit: the buffer stops at 1498 points, whole triangles only.
  for (int i = 0; i < 400; ++i) c.thick.LineToWithArrows(i % 2 == 0 ? 1500 : 40, 200, 1);
  EXPECT_EQ(c.thick.ArrowPointCount(), 1497);
  // Chevrons whose tip leaves the buffer are not kept.
  c.thick.ClearArrows();
  c.thick.Start(0, -400, 100, 1, false);
  c.thick.LineToWithArrows(1500, -400, 1);
  EXPECT_EQ(c.thick.ArrowPointCount(), 0);
}

}  // namespace
}  // namespace mapview
