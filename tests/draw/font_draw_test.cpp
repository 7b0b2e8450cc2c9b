/*
 * Tests draw::CFontDraw against fonts built by font_fixture, whose glyphs are solid rectangles of
 * one nibble value, so every drawn pixel is predictable. Load serialises a fixture with WriteVmf,
 * reads it back through MemoryFontInput and binds the 64 x 48 white 16-bit buffer; Inked then
 * lists every changed pixel. The cases cover byte-to-code-point tables, measuring, the blend ramp,
 * max width and buffer bounds, and rotation with glyph sets. They also cover the halo, clipping,
 * alignment, fixed-width digits, text boxes and failed loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "draw/font_charsets.hpp"
#include "draw/font_draw.hpp"
#include "draw/vmf_writer.hpp"
#include "font_fixture.hpp"
#include "platform/message_box.hpp"

namespace {

using draw::CFontDraw;
constexpr int kW = 64;
constexpr int kH = 48;
constexpr std::uint16_t kWhite = 0xFFFF;

class FontDraw : public testing::Test {
protected:
  // A failed ASSERT returns before SetGeometry, so a failed load leaves the buffer unbound; sets
  // above 1 add the 1 x 1 copies that 45-degree angles pick.
  void Load(std::vector<font_fixture::GlyphSpec> const & glyphs = font_fixture::DefaultGlyphs(),
            int sets = 1) {
    auto const bytes = draw::WriteVmf(font_fixture::MakeFont(glyphs, sets));
    draw::MemoryFontInput in(bytes);
    ASSERT_TRUE(font.LoadFont(in));
    font.SetGeometry(kW, kH, pixels.data(), 16);
  }
  // Pixels that differ from white.
  std::set<std::pair<int, int>> Inked() const {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (pixels[y * kW + x] != kWhite) out.insert({x, y});
    return out;
  }
  void Clear() { pixels.assign(kW * kH, kWhite); }

  std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kW * kH, kWhite);
  CFontDraw font;
};

// Every pixel of a w x h rectangle whose top-left is (x, y).
std::set<std::pair<int, int>> Rect(int x, int y, int w, int h) {
  std::set<std::pair<int, int>> out;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) out.insert({x + j, y + i});
  return out;
}

// Set union, so an expected ink pattern can be assembled from several rectangles.
std::set<std::pair<int, int>> operator+(std::set<std::pair<int, int>> a,
                                        std::set<std::pair<int, int>> const & b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(FontCharsets, ModesTurnBytesIntoCodePoints) {
  struct Case {
    int mode;
    std::uint8_t byte;
    std::uint16_t code;
  } const cases[] = {
      {2, 0xF5, 0x151}, {1, 0xF5, 0xF5},   {3, 0xF9, 0x173}, {5, 0xF5, 0x455}, {7, 0xC1, 0x391},
      {2, 0x41, 0x41},  {7, 0x7F, 0x7F},   {2, 0x80, 0},     {1, 0x9F, 0},     {7, 0xFF, 0},
      {4, 0x41, 0},     {0, 0xF5, 0},      {6, 0x20, 0},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " byte " << int(c.byte));
    EXPECT_EQ(draw::FontCharsetForMode(c.mode)[c.byte], c.code);
  }
}

TEST_F(FontDraw, MeasuresWithTheModeTableBlanksAndMissingGlyphs) {
  // Before any font is loaded, measuring returns -1.
  EXPECT_EQ(font.TextWidth("I"), -1);
  EXPECT_EQ(font.TextHeight(""), -1);
  Load();
  // Width sums advances. A byte whose table entry is 0, or whose code point has no glyph like Z,
  // adds nothing, and a blank advances like I: AI is 7 + 3 = 10.
  struct Case {
    int mode;
    char const * text;
    int width;
  } const cases[] = {
      {2, "\xF5", 9},     // ő
      {1, "\xF5", 11},    // õ
      {2, "   ", 9},      // three times the advance of "I"
      {2, "AI", 10},      {2, "A\x80Z", 7},  // no code point, no glyph: 0
      {7, "\xD9", 8},     // Ω
      {4, "AI", 0},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(c.text);
    font.SetMode(c.mode);
    EXPECT_EQ(font.TextWidth(c.text), c.width);
  }
  font.SetMode(2);
  EXPECT_EQ(font.TextHeight("I q"), 9);     // q is 8 high
  EXPECT_EQ(font.TextHeight(""), 10);       // the sample's Á is 9 high
  EXPECT_EQ(font.DigitWidth(), 6);          // advance of "7"
  // 24 is four digit widths of 6, so the colon takes the digit width too.
  EXPECT_EQ(font.FixedWidth("12:3"), 24);
  EXPECT_EQ(font.LineHeight(), 9);
  EXPECT_GT(font.MemoryUsed(), 0u);
}

TEST_F(FontDraw, BodyPixelsFollowTheRampAndTheBlend) {
  Load();
  font.SetHalo(false);
  font.SetTextColor(0x000000);
  font.DrawText(10, 20, "A");  // 6 x 7 solid at offset (0, -7)
  // A's top row is the baseline 20 minus 7, so 13.
  EXPECT_EQ(Inked(), Rect(10, 13, 6, 7));
  EXPECT_EQ(pixels[13 * kW + 10], 0x0000);

  // Nibble 5 (weight 100) over white with red text; nibbles 12 (weight 240) and 15 (255, the
  // compiler's empty pixel) are left untouched, over any background.
  Clear();
  font.SetTextColor(0xFF0000);
  font.DrawText(10, 20, "xyz");
  // Expected red text at weight 100 over white. Each channel starts at the text colour and moves
  // toward white's expanded 565 value (248, 252, 248) by 100/256. That gives 253, 98 and 96,
  // packed as 31, 24 and 12.
  int const r = 255 + (248 - 255) * 100 / 256;
  int const g = 0 + (252 - 0) * 100 / 256;
  int const b = 0 + (248 - 0) * 100 / 256;
  auto const expected = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  // x has offset (1, -2) and size 2 x 2, so it covers columns 11 and 12 of rows 18 and 19; y and z
  // leave no ink.
  EXPECT_EQ(Inked(), Rect(11, 18, 2, 2));
  EXPECT_EQ(pixels[18 * kW + 11], expected);
  // Over a non-white background, nibbles 12 and 15 still change nothing.
  pixels.assign(kW * kH, 0x4208);
  font.DrawText(14, 20, "yz");
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x4208), kW * kH);
}

TEST_F(FontDraw, BlanksMaxWidthAndBoundsDecideWhatIsDrawn) {
  Load();
  struct Case {
    char const * name;
    int x, y;
    char const * text;
    int maxWidth;
    std::set<std::pair<int, int>> inked;
  } const cases[] = {
      {"blanks only", 10, 20, "    ", 0, {}},
      {"max width = first advance", 10, 20, "A7", 7, Rect(10, 13, 6, 7)},
      {"one pixel less", 10, 20, "A7", 6, {}},
      {"blank advances like I", 10, 20, " A", 0, Rect(13, 13, 6, 7)},
      {"x at -19 still drawn", -19, 20, "AAAA", 0, Rect(0, 13, 1, 7) + Rect(2, 13, 6, 7)},
      {"x below -19", -20, 20, "AAAA", 0, {}},
      {"y at the buffer height", 10, kH, "A", 0, {}},
  };
  font.SetHalo(false);
  for (auto const & c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    font.DrawText(c.x, c.y, c.text, 0, c.maxWidth);
    EXPECT_EQ(Inked(), c.inked);
  }
}

TEST_F(FontDraw, QuarterTurnsAndGlyphSetsPlaceTheGlyph) {
  Load(font_fixture::DefaultGlyphs(), 2);
  font.SetHalo(false);
  // "A": 6 x 7 at offsets (0, -7) from the pen at (30, 24).
  struct Case {
    int angle;
    std::set<std::pair<int, int>> inked;
  } const cases[] = {
      {0, Rect(30, 17, 6, 7)},
      {90, Rect(23, 19, 7, 6)},    // q1: (X + oy + i, Y - ox - j)
      {180, Rect(25, 25, 6, 7)},   // q2: (X - ox - j, Y - oy - i)
      {270, Rect(25 + 6, 24, 7, 6)},
      {-90, Rect(25 + 6, 24, 7, 6)},
      {630, Rect(25 + 6, 24, 7, 6)},
      {45, Rect(30, 17, 1, 1)},    // set 1 holds 1 x 1 copies
  };
  // -90 and 630 land where 270 does, so angles are reduced to one turn before the quarter turn is
  // taken.
  for (auto const & c : cases) {
    SCOPED_TRACE(c.angle);
    Clear();
    font.DrawText(30, 24, "A", c.angle);
    EXPECT_EQ(Inked(), c.inked);
  }
}

TEST_F(FontDraw, PenStepsFollowTheAngle) {
  Load();
  font.SetHalo(false);
  font.DrawText(20, 40, "II", 90);  // second glyph 3 pixels further up
  // "I" is 1 x 7 at offset (1, -7): q1 places it at (X - 7 + i, Y - 1).
  EXPECT_EQ(Inked(), Rect(13, 39, 7, 1) + Rect(13, 36, 7, 1));
}

TEST_F(FontDraw, HaloSurroundsTheGlyphWithTheEdgeColour) {
  // A single full pixel: its eight neighbours get coverage 15.
  Load({{'I', 3, 1, 1, 0, -1}, {'A', 3, 1, 1, 0, -1}, {'7', 3, 1, 1, 0, -1}});
  font.SetTextColor(0x000000);
  font.SetEdgeColor(0x0000FF);
  struct Case {
    int strength;
    std::uint16_t ring;
  } const cases[] = {
      {17, 0x001F},  // 17 * 15 = 255: the edge colour itself
      {INT32_MAX, 0x001F},
      {6, 0},        // 90: weight 165 for the white background
      {0, kWhite},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(c.strength);
    Clear();
    // Halo weight is strength times coverage 15, capped at 255. 17 and INT32_MAX both give the
    // full edge colour, 6 gives 90 and 0 leaves the ring white.
    font.SetHaloStrength(c.strength);
    font.DrawText(10, 10, "A");
    std::uint16_t ring = c.ring;
    if (c.strength == 6) {
      // At weight 90 white keeps 165/256 toward the edge blue. Red and green fall to 159 and 162
      // and blue becomes 251, packed as 19, 40 and 31.
      int const w = 255 - 90;
      ring = static_cast<std::uint16_t>((248 * w / 256 >> 3) << 11 | (252 * w / 256 >> 2) << 5 |
                                        (255 + (248 - 255) * w / 256) >> 3);
    }
    EXPECT_EQ(pixels[9 * kW + 10], 0x0000);  // the body over the halo
    for (auto const & [x, y] : Rect(9, 8, 3, 3)) {
      if (x == 10 && y == 9) continue;
      EXPECT_EQ(pixels[y * kW + x], ring) << x << "," << y;
    }
    EXPECT_EQ(Inked().size(), c.strength == 0 ? 1u : 9u);
    EXPECT_EQ(pixels[8 * kW + 9], ring);
  }
  Clear();
  font.SetHaloStrength(17);
  // With the halo off only the body pixel is inked, whatever the strength.
  font.SetHalo(false);
  font.DrawText(10, 10, "A");
  EXPECT_EQ(Inked().size(), 1u);
}

TEST_F(FontDraw, ClipRectangleLimitsEveryPass) {
  Load();
  font.SetEdgeColor(0x0000FF);
  // Only columns 12 and 13 and rows up to 15 are inked, so the right and bottom edges of the clip
  // are excluded; the halo's row 12 is clipped too.
  font.SetClipRect(12, 0, 14, 16);
  font.DrawText(10, 20, "A");
  EXPECT_EQ(Inked(), Rect(12, 12, 2, 4));  // halo row 12 and body rows 13..15
  Clear();
  font.ResetClipRect();
  font.SetHalo(false);
  // At x = 60 the buffer's right edge cuts A to 4 columns.
  font.DrawText(60, 20, "A");  // runs off the right edge
  EXPECT_EQ(Inked(), Rect(60, 13, 4, 7));
}

TEST_F(FontDraw, AlignedAndFixedDrawing) {
  Load();
  font.SetHalo(false);
  struct Case {
    int alignment;
    std::set<std::pair<int, int>> inked;
  } const cases[] = {{3, Rect(27, 13, 6, 7)}, {2, Rect(23, 13, 6, 7)}, {1, {}}, {0, {}}};
  for (auto const & c : cases) {
    SCOPED_TRACE(c.alignment);
    Clear();
    font.DrawAligned(30, 20, "A", c.alignment);
    EXPECT_EQ(Inked(), c.inked);
  }
  // Digit width 6: "1" at 10, "." moved right by 6 - 2 - 2 = 2 at 16 + 2, "7" at 22.
  Clear();
  font.DrawFixed(10, 20, "1.7");
  EXPECT_EQ(Inked(), Rect(11, 13, 3, 7) + Rect(18, 19, 1, 1) + Rect(22, 13, 5, 7));
  // Below the buffer: fixed drawing still starts (its rows 46 and 47 show), plain does not.
  Clear();
  font.DrawText(10, kH + 5, "7");
  EXPECT_TRUE(Inked().empty());
  font.DrawFixed(10, kH + 5, "7");
  EXPECT_EQ(Inked(), Rect(10, kH - 2, 5, 2));
}

TEST_F(FontDraw, TextBoxCornersFollowTheAngle) {
  Load();
  // "AI": width 10, height 8.
  using draw::TextCorner;
  // The corners run from the pen along the baseline and then upward; at 90 degrees the same box
  // turns, so the baseline runs up the screen.
  EXPECT_EQ(font.GetTextBox(5, 30, "AI", 0),
            (draw::TextBox{TextCorner{5, 30}, {16, 30}, {16, 21}, {5, 21}}));
  EXPECT_EQ(font.GetTextBox(5, 30, "AI", 90),
            (draw::TextBox{TextCorner{5, 30}, {5, 19}, {-4, 19}, {-4, 30}}));
}

TEST_F(FontDraw, UnloadedOrUnboundFontsDrawNothingAndBadFilesSaySo) {
  // Collects the message boxes raised while it lives, so the bad file's error can be checked.
  platform::MessageBoxCapture boxes;
  font.SetGeometry(kW, kH, pixels.data(), 16);
  // Drawing with no font loaded must leave the buffer white; the final Inked check covers this
  // draw as well.
  font.DrawText(10, 20, "A");
  std::vector<std::byte> junk(64, std::byte{'V'});
  draw::MemoryFontInput in(junk);
  EXPECT_FALSE(font.LoadFont(in));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Invalid font file format");
  EXPECT_EQ(boxes.Boxes()[0].caption, "CFontDraw::LoadFont()");
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(font.TextWidth("A"), -1);

  // unbound loads a valid font but never gets SetGeometry, so its DrawText cannot reach the
  // fixture buffer.
  CFontDraw unbound;
  auto const bytes = draw::WriteVmf(font_fixture::MakeFont());
  draw::MemoryFontInput good(bytes);
  ASSERT_TRUE(unbound.LoadFont(good));
  unbound.DrawText(10, 20, "A");
  EXPECT_TRUE(Inked().empty());
}

}  // namespace
