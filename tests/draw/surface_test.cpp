/*
 * Checks the 16-bit drawing surface: packing 32-bit colours into 5-6-5 pixels and averaging them,
 * the pen and geometry setters, rectangle copies (clipped, alpha-blended, opacity-weighted,
 * colour-keyed and 4-bit), the 2 × 2 downscale and the in-place colour transforms. Buffers are
 * made with Make16 or Allocate, filled through Row16, Row32 or Data, and read back with PixelAt,
 * so each expectation follows one pixel through one call.
 */
#include <gtest/gtest.h>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "image_fixtures.hpp"
#include "platform/message_box.hpp"

namespace {

using draw::CBitmapDraw;
using draw_test::Make16;

TEST(Color, Rgb565KeepsTheTopBitsOfEachChannel) {
  // Red 0xFF keeps 5 bits, 31 << 11 = 0xF800; green 0x80 keeps 6 bits, 32 << 5 = 0x400; blue 0x40
  // keeps 8; together 0xFC08.
  EXPECT_EQ(draw::Rgb565(0x00FF8040), 0xFC08);
  EXPECT_EQ(draw::Rgb565(0xFFFFFFFF), 0xFFFF);  // the transparency byte is ignored
  // Values just under one step of each channel (3 bits dropped from red and blue, 2 from green)
  // vanish; the next line sets exactly one step in each, giving 0x0800 + 0x20 + 1.
  EXPECT_EQ(draw::Rgb565(0x00070307), 0x0000);
  EXPECT_EQ(draw::Rgb565(0x00080408), 0x0821);
}

TEST(Color, AverageHalvesEachChannelWithoutCarry) {
  // White and black give 15, 31 and 15 per field, 0x7800 + 0x3E0 + 0xF; halving each field on its
  // own keeps the low bit of one channel from spilling into the next.
  EXPECT_EQ(draw::Average565(0xFFFF, 0x0000), 0x7BEF);
  for (std::uint16_t p : {0x0000, 0x1234, 0xF81F, 0xFFFF}) EXPECT_EQ(draw::Average565(p, p), p);
  // Red 31 and 1: 16; green 0 and 63: 31; blue 2 and 0: 1.
  EXPECT_EQ(draw::Average565(draw::Pack565(31, 0, 2), draw::Pack565(1, 63, 0)),
            draw::Pack565(16, 31, 1));
}

TEST(Surface, ColoursAndBlendingTermsStartBlackAndOpaque) {
  draw::DrawSurface s;
  EXPECT_EQ(s.NameTag(), "draw.surface");
  EXPECT_EQ(s.Width(), 0);
  EXPECT_FALSE(s.HasPixels());
  // The top byte is the alpha and is kept apart from the 5-6-5 pen colour.
  s.SetPenColorAlpha(0x40FF8040);
  EXPECT_EQ(s.Pen565(), 0xFC08);
  EXPECT_EQ(s.PenAlpha(), 0x40);
  std::uint16_t pixels[4] = {};
  // The last argument is stored as Aux; this successful Create gives the loop below pixels that
  // each failure must drop.
  EXPECT_TRUE(s.Create(2, 2, pixels, 16, 7));
  EXPECT_EQ(s.Aux(), 7u);
  struct Bad {
    int w, h, bpp;
    bool withData;
  };
  // Negative width, height 40000, 12 bits per pixel and null data each fail, and each failure also
  // clears the pixels Create attached.
  for (Bad const b :
       {Bad{-1, 2, 16, true}, Bad{2, 40000, 16, true}, Bad{2, 2, 12, true}, Bad{2, 2, 16, false}}) {
    EXPECT_FALSE(s.SetGeometry(b.w, b.h, b.withData ? pixels : nullptr, b.bpp));
    EXPECT_FALSE(s.HasPixels());
  }
}

// Source 10 × 2 with distinct pixels; destination 8 × 4.
struct CopyFixture {
  CopyFixture() {
    Make16(src, 10, 2);
    // Row 0 holds 1…10 and row 1 holds 101…110, so every copied value names its source pixel and 0
    // means untouched.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 10; ++x) src.Row16(y)[x] = static_cast<std::uint16_t>(100 * y + x + 1);
    Make16(dst, 8, 4);
  }
  CBitmapDraw src, dst;
};

TEST(Surface, CopyIsClippedToTheDestination) {
  CopyFixture f;
  // At x = −3 the source columns 0…2 fall off the left edge; the copy starts at row 1, so row 0
  // stays 0.
  f.src.CopyRect(0, 0, 10, 2, f.dst, -3, 1);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(f.dst.PixelAt(x, 0), 0u);
    // 7 columns from source column 3 land at 0…6; the rest is cut by the width of 8.
    EXPECT_EQ(f.dst.PixelAt(x, 1), x < 7 ? x + 4u : 0u) << x;
    EXPECT_EQ(f.dst.PixelAt(x, 2), x < 7 ? 100 + x + 4u : 0u) << x;
  }
}

TEST(Surface, CopiesOutsideEitherSurfaceDoNothing) {
  struct Case {
    int sx, sy, w, h, dx, dy;
  };
  // The source rectangle must lie wholly inside the source, while the destination side is only
  // clipped; a copy that clips to nothing writes nothing. In the last case dx is so far left that
  // dx + w stays negative.
  Case const cases[] = {
      {1, 0, 10, 2, 0, 0},  // source rectangle sticks out
      {0, 0, 0, 1, 0, 0},   // empty
      {-1, 0, 2, 1, 0, 0},  // negative source
      {0, 0, 4, 2, 8, 0},   // x ≥ width
      {0, 0, 4, 2, 0, 4},   // y ≥ height
      {0, 0, 4, 2, -4, 0},  // x ≤ −w
      {0, 0, 4, 2, 0, -2},  // y ≤ −h
      {0, 0, 4, 2, -2147483647, 0},
  };
  for (Case const c : cases) {
    CopyFixture f;
    f.src.CopyRect(c.sx, c.sy, c.w, c.h, f.dst, c.dx, c.dy);
    // Both copy paths run on the same fresh fixture and must both leave it untouched.
    f.src.CopyWithOpacity(c.sx, c.sy, c.w, c.h, f.dst, c.dx, c.dy, 100);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(f.dst.PixelAt(x, y), 0u) << c.sx << " " << c.dx;
  }
}

TEST(Surface, ThirtyTwoBitSourceBlendsByItsAlpha) {
  CBitmapDraw src;
  ASSERT_TRUE(src.Allocate(4, 1, 32));
  std::uint32_t const pixels[4] = {0x00FFFFFF, 0xFF102030, 0x80FF0000, 0x40000000};
  std::copy(pixels, pixels + 4, src.Row32(0));
  CBitmapDraw dst;
  // At 8 bits per channel this is 80, 160, 160 (red and blue shifted up 3, green 2), the values
  // fed to blend below.
  std::uint16_t const under = draw::Pack565(10, 40, 20);
  Make16(dst, 4, 1, under);
  src.CopyRect(0, 0, 4, 1, dst, 0, 0);
  EXPECT_EQ(dst.PixelAt(0, 0), under);                   // alpha 0 leaves it
  EXPECT_EQ(dst.PixelAt(1, 0), draw::Rgb565(0x102030));  // alpha 0xFF overwrites
  // Channels at 8 bits: (d × (255 − A) + s × A) ÷ 256, A = 0x80 and 0x40.
  auto blend = [](unsigned d, unsigned s, unsigned a) { return (d * (255 - a) + s * a) / 256; };
  // Red: (80 × 127 + 255 × 128) ÷ 256 = 167; green and blue: 160 × 127 ÷ 256 = 79.
  EXPECT_EQ(dst.PixelAt(2, 0),
            draw::Rgb565(blend(80, 255, 128) << 16 | blend(160, 0, 128) << 8 | blend(160, 0, 128)));
  EXPECT_EQ(dst.PixelAt(3, 0),
            draw::Rgb565(blend(80, 0, 64) << 16 | blend(160, 0, 64) << 8 | blend(160, 0, 64)));
  // A 16-bit source never goes onto a 32-bit destination.
  dst.CopyRect(0, 0, 4, 1, src, 0, 0);
  EXPECT_EQ(src.PixelAt(0, 0), 0x00FFFFFFu);
}

TEST(Surface, CopyWithOpacitySkipsTheKeyColour) {
  CBitmapDraw src;
  Make16(src, 3, 1);
  // Source pixels equal to this value leave the blue destination as it was.
  std::uint16_t const key = draw::Pack565(1, 2, 3);
  std::uint16_t const red = draw::Pack565(31, 0, 0);
  src.Row16(0)[0] = key;
  src.Row16(0)[1] = red;
  src.Row16(0)[2] = key;
  struct Case {
    int opacity;
    std::uint16_t expected;  // red over blue 0x001F
  };
  // B = g × 10000 ÷ 15625: 100 → 64, 50 → 32, 0 → 0, above 100 as 100.
  Case const cases[] = {{100, red}, {50, draw::Pack565(15, 0, 15)}, {0, 0x001F}, {250, red}};
  for (Case const c : cases) {
    CBitmapDraw dst;
    Make16(dst, 3, 1, 0x001F);
    src.CopyWithOpacity(0, 0, 3, 1, dst, 0, 0, c.opacity);
    EXPECT_EQ(dst.PixelAt(0, 0), 0x001Fu);
    // At 50, B = 32 of 64: red 31 × 32 ÷ 64 = 15 and the blue below 31 × 32 ÷ 64 = 15, hence
    // Pack565(15, 0, 15).
    EXPECT_EQ(dst.PixelAt(1, 0), c.expected) << c.opacity;
    EXPECT_EQ(dst.PixelAt(2, 0), 0x001Fu);
  }
}

TEST(Surface, CopyWithOpacityOfThirtyTwoBitSource) {
  CBitmapDraw src;
  ASSERT_TRUE(src.Allocate(2, 1, 32));
  // At full opacity an alpha of 0xFE counts as opaque, so this pixel is copied rather than
  // blended.
  src.Row32(0)[0] = 0xFEFF0000;
  src.Row32(0)[1] = 0x80FF0000;
  CBitmapDraw dst;
  Make16(dst, 2, 1, 0);
  src.CopyWithOpacity(0, 0, 2, 1, dst, 0, 0, 100);  // W = 256 and alpha ≥ 0xFE: copied
  EXPECT_EQ(dst.PixelAt(0, 0), draw::Rgb565(0xFF0000));
  // E = 256 × 0x80 ÷ 256 = 128: red 255 × 128 ÷ 256 = 127.
  EXPECT_EQ(dst.PixelAt(1, 0), draw::Rgb565(127u << 16));
  Make16(dst, 2, 1, 0);
  src.CopyWithOpacity(0, 0, 2, 1, dst, 0, 0, 50);  // W = 128, E = 127 and 64
  // Over black only the source term is left: E = 128 × 0xFE ÷ 256 = 127, so red is 255 × 127 ÷
  // 256.
  EXPECT_EQ(dst.PixelAt(0, 0), draw::Rgb565((255u * 127 / 256) << 16));
  EXPECT_EQ(dst.PixelAt(1, 0), draw::Rgb565((255u * 64 / 256) << 16));
}

TEST(Surface, ColourKeyCopyNeedsBothRectanglesInside) {
  CBitmapDraw src;
  Make16(src, 3, 2, 7);
  // Only this pixel differs from the fill 7, and the last check shows it is the only one that
  // lands; the 7s are skipped.
  src.Row16(1)[1] = 9;
  CBitmapDraw dst;
  Make16(dst, 3, 2, 1);
  // Unlike CopyRect there is no clipping here: a rectangle partly outside the destination draws
  // nothing.
  src.CopyWithColorKey(0, 0, 3, 2, dst, 0, 1);  // sticks out below: nothing
  src.CopyWithColorKey(0, 0, 3, 2, dst, 1, 0);  // sticks out right: nothing
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.PixelAt(x, y), 1u);
  src.CopyWithColorKey(0, 0, 3, 2, dst, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.PixelAt(x, y), x == 1 && y == 1 ? 9u : 1u);
}

TEST(Surface, FourBitCopiesMoveNibbles) {
  CBitmapDraw src, dst;
  ASSERT_TRUE(src.Allocate(3, 1, 4));
  ASSERT_TRUE(dst.Allocate(3, 1, 4));
  // The high nibble holds the left pixel.
  src.Data()[0] = 0x5A;  // pixels 5, 10, then 0
  src.Data()[1] = 0x00;
  // Moved one pixel right, 5 goes into the low nibble of byte 0 and 10 into the high nibble of
  // byte 1.
  src.CopyRect(0, 0, 2, 1, dst, 1, 0);
  EXPECT_EQ(dst.PixelAt(0, 0), 0u);
  EXPECT_EQ(dst.PixelAt(1, 0), 5u);
  EXPECT_EQ(dst.PixelAt(2, 0), 10u);
}

TEST(Surface, AntialiasWAveragesEachTwoByTwoBlock) {
  CBitmapDraw src;
  Make16(src, 5, 5);  // the odd last column and row are left out
  std::uint16_t const a = 0xFFFF, b = 0x0000, c = draw::Pack565(8, 16, 8),
                      d = draw::Pack565(2, 4, 2);
  src.Row16(0)[0] = a;
  src.Row16(0)[1] = b;
  src.Row16(1)[0] = c;
  src.Row16(1)[1] = d;
  src.Row16(2)[2] = src.Row16(2)[3] = src.Row16(3)[2] = src.Row16(3)[3] = 0x1234;
  src.Row16(4)[4] = 0xFFFF;
  CBitmapDraw dst;
  Make16(dst, 3, 3, 0x5555);
  src.AntialiasW(dst);
  // Each destination pixel averages the two pixel pairs of its block row by row, then averages
  // those two results.
  EXPECT_EQ(dst.PixelAt(0, 0), draw::Average565(draw::Average565(a, b), draw::Average565(c, d)));
  // a and b give 15, 31, 15; c and d give 5, 10, 5; averaged again: 10, 20, 10.
  EXPECT_EQ(dst.PixelAt(0, 0), draw::Pack565((15 + 5) / 2, (31 + 10) / 2, (15 + 5) / 2));
  EXPECT_EQ(dst.PixelAt(1, 1), 0x1234u);
  EXPECT_EQ(dst.PixelAt(1, 0), 0u);
  // A 5 × 5 source holds only 2 × 2 whole blocks, so the destination's third column and row keep
  // their fill.
  EXPECT_EQ(dst.PixelAt(2, 2), 0x5555u);

  platform::MessageBoxCapture boxes;
  CBitmapDraw empty;
  src.AntialiasW(empty);
  // An empty destination is reported once by message box and nothing is drawn.
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "CBitmapDraw::AntialiasW(), 0001");
  CBitmapDraw tooSmall;
  Make16(tooSmall, 1, 2, 0x5555);
  src.AntialiasW(tooSmall);  // would need 2 × 2
  EXPECT_EQ(tooSmall.PixelAt(0, 0), 0x5555u);
}

TEST(Surface, ColourTransforms) {
  struct Case {
    int type;
    std::uint16_t in, out;
  };
  Case const cases[] = {
      // 1 on black: n = white, L = (496 + 248 + 248) >> 2 = 248:
      // (248 >> 6) | ((240 | 31 << 10) << 1) = 3 | 63968.
      {1, 0x0000, 0xF9E3},
      {1, 0xFFFF, 0x0000},
      // 2 on black: L = 248: (248 >> 5) | ((248 | 15 << 8) << 3) = 7 | 32704.
      {2, 0x0000, 0x7FC7},
      // 3 on black: L = 372: 23 | ((368 | 320 << 4) << 1) = 23 | 10976.
      {3, 0x0000, 0x2AF7},
      // 4 on black: L = 248: 3 | ((248 | 31 << 8) << 3), cut to 16 bits.
      {4, 0x0000, static_cast<std::uint16_t>(3 | ((248 | 31 << 8) << 3))},
      // 5 on black: (248 >> 4) × 32 + (248 >> 3) × 2049 = 480 + 63519.
      {5, 0x0000, static_cast<std::uint16_t>(480 + 63519)},
      // 6 on black: b = 50: 12 × 32 + 6 × 2049.
      {6, 0x0000, 384 + 12294},
      {7, 0xFFFF, 0x7BEF},
      {8, 0x0000, 0x7BEF},
      {8, 0xFFFF, 0xFFFF},
      {9, 0x1234, 0x1234},
      {0, 0x1234, 0x1234},
  };
  for (Case const c : cases) {
    CBitmapDraw s;
    Make16(s, 2, 1, c.in);
    // Two pixels per surface show that the transform reaches past the first.
    s.ColorTransform(c.type);
    EXPECT_EQ(s.PixelAt(0, 0), c.out) << "type " << c.type;
    EXPECT_EQ(s.PixelAt(1, 0), c.out);
  }
  CBitmapDraw white;
  Make16(white, 1, 1, 0xFFFF);
  // Type 7 halves each field, so applied twice white goes 0xFFFF → 0x7BEF → 0x39E7 (red and blue
  // 31 → 15 → 7, green 63 → 31 → 15).
  white.ColorTransform(7);
  white.ColorTransform(7);
  EXPECT_EQ(white.PixelAt(0, 0), 0x39E7u);
  CBitmapDraw words;  // other formats are left alone
  ASSERT_TRUE(words.Allocate(1, 1, 32));
  words.Row32(0)[0] = 0xFFFF;
  words.ColorTransform(7);
  EXPECT_EQ(words.PixelAt(0, 0), 0xFFFFu);
}

}  // namespace
