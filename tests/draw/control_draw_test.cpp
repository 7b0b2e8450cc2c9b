/*
 * Tests draw::CControlDraw, which parses a skin text of controls, bitmaps, parts, states and
 * groups into flat tables. It then measures and scales controls by control and state name, and
 * draws them onto a 16-bit draw::DrawSurface. The parse tests give text straight to LoadSkinText
 * and read the tables back. The drawing fixture writes a TGA and its skin file into a TempDevice
 * and loads them through LoadSkinFile. Draw remembers its last target and keeps a cache of
 * prepared sizes whose hits and misses are counted.
 */
#include "draw/control_draw.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/color.hpp"
#include "draw/default_skin.hpp"
#include "support/temp_device.hpp"

namespace {

using draw::CControlDraw;

// A control "box" over a 3 x 3 grid of parts with distinct sizes, and a group.
std::string const kSkin = R"(; comment line
<gui>
<control>
name=box   // trailing comment
bitmap=box.tga
<parts>
part=[0] tl,0,0,4,5,n
part=[1] t,4,0,10,5,sx
part=[2] tr,14,0,6,5,
part=[3] l,0,5,4,7,sy
part=[4] c,4,5,10,7,sx sy
part=[5] r,14,5,6,7,sy
part=[6] bl,0,12,4,3,
part=[7] b,4,12,10,3,sx
part=[8] br,14,12,6,3,
part=[32] ignored,0,0,99,99,
</parts>
<state>
name=Normal
colr=FF00zz
ancx=3
gapl=2
line=0,1,2
line=3,4,5
line=6,7,8
</state>
<state>
name=flat
line=1,-1
</state>
</control>
<group>
name=g1
ctrl=box
div=0
item=a,10,21,1.5,50%
item=b,-7,4,0,150%
</group>
<group>
name=g2
int=0
item=c,8,8,2,30%
</group>
</gui>
)";

TEST(ControlDraw, ParsesTablesAndIgnoresASecondLoadOfTheSameFile) {
  CControlDraw skins;
  ASSERT_TRUE(skins.LoadSkinText("/home/skin/default/box_lo.txt", kSkin));
  // Captures every table count together so the later loads can be compared with the first.
  auto const snapshot = [&] {
    return std::vector<int>{skins.ControlCount(), skins.BitmapCount(), skins.PartCount(), skins.StateCount(),
                            skins.GridPoolUsed(), skins.GroupCount(), skins.ItemCount()};
  };
  // The part with index 32 is ignored: nine parts; two states, 9 + 1 grid bytes; two groups of three items.
  EXPECT_EQ(snapshot(), (std::vector<int>{1, 1, 9, 2, 10, 2, 3}));
  // Loading the same path again, and the same path spelled with backslashes, adds nothing to any
  // table; the backslash spelling counts as the same file.
  ASSERT_TRUE(skins.LoadSkinText("/home/skin/default/box_lo.txt", kSkin));
  ASSERT_TRUE(skins.LoadSkinText("\\home\\skin\\default\\box_lo.txt", kSkin));  // the same file
  EXPECT_EQ(snapshot(), (std::vector<int>{1, 1, 9, 2, 10, 2, 3}));

  CControlDraw::State const & s = skins.StateAt(0);
  EXPECT_EQ(std::string(s.name.data()), "normal");  // folded
  EXPECT_EQ(s.colr, 0xFF0000u);                      // non-hexadecimal characters count as 0
  EXPECT_EQ(s.anchorX, 3);
  EXPECT_EQ(s.gapLeft, 2);
  EXPECT_EQ(s.gridWidth, 3);
  EXPECT_EQ(s.gridHeight, 3);
  // GridCell(0, 2, 2) is the last cell of the Normal grid, whose third line is 6, 7, 8.
  EXPECT_EQ(skins.GridCell(0, 2, 2), 8);
  EXPECT_EQ(skins.StateAt(1).gridWidth, 1);  // the negative index is skipped
}

TEST(ControlDraw, PartFlagsAreFoundAsSubstrings) {
  struct Case {
    char const * flags;
    std::uint32_t expected;
  };
  // The flags become the last field of a single part line. Each flag is looked for as a substring
  // of that field, so the n inside sync still clears both stretches, and t alone sets fill and
  // both repeats.
  Case const cases[] = {
      {"", 0},
      {"sx", CControlDraw::kStretchX},
      {"sx sy", CControlDraw::kStretchX | CControlDraw::kStretchY},
      {"sx sy n", 0},                    // "n" clears both stretches
      {"rw", CControlDraw::kRepeatX},
      {"rh", CControlDraw::kRepeatY},
      {"e", CControlDraw::kEmpty},
      {"t", CControlDraw::kFill | CControlDraw::kRepeatX | CControlDraw::kRepeatY},
      {"sx\tn", CControlDraw::kStretchX},  // the field ends at a tab
      {"sync", 0},                          // "sy" sets stretch-y, the "n" inside the word clears it
  };
  for (Case const & c : cases) {
    CControlDraw skins;
    std::string const text = std::string("<gui>\n<control>\nname=c\nbitmap=b.tga\n<parts>\npart=[0] p,1,2,3,4,") +
                             c.flags + "\n</parts>\n</control>\n</gui>\n";
    ASSERT_TRUE(skins.LoadSkinText(std::string("/f") + c.flags + ".txt", text));
    ASSERT_EQ(skins.PartCount(), 1) << c.flags;
    CControlDraw::Part const & p = skins.PartAt(0);
    // Masking off kStoredBits and the low 10 bits leaves only the bits the flags set; kStoredBits
    // itself must be set for every part.
    std::uint32_t const flags = p.word1 & ~(CControlDraw::kStoredBits | 0x3FFu);
    EXPECT_EQ(flags, c.expected) << c.flags;
    EXPECT_EQ((p.word1 & CControlDraw::kStoredBits), CControlDraw::kStoredBits);
    EXPECT_EQ(std::vector<int>({p.X(), p.Y(), p.W(), p.H()}), std::vector<int>({1, 2, 3, 4}));
  }
}

TEST(ControlDraw, NaturalSizeOfAThreeByThreeGridAndMissingNames) {
  CControlDraw skins;
  ASSERT_TRUE(skins.LoadSkinText("/s.txt", kSkin));
  // Widths of parts 0, 1, 2 and heights of parts 0, 3, 6.
  EXPECT_EQ(skins.NaturalSize("box", "NORMAL"), (CControlDraw::Size{4 + 10 + 6, 5 + 7 + 3}));
  // The flat grid is the single part 1, 10 x 5; an unknown state or control measures 0 x 0.
  EXPECT_EQ(skins.NaturalSize("box", "flat"), (CControlDraw::Size{10, 5}));
  EXPECT_EQ(skins.NaturalSize("box", "pressed"), (CControlDraw::Size{0, 0}));
  EXPECT_EQ(skins.NaturalSize("nothing", "normal"), (CControlDraw::Size{0, 0}));
}

TEST(ControlDraw, GroupItemsUseDivisorScaleAndPercent) {
  CControlDraw skins;
  ASSERT_TRUE(skins.LoadSkinText("/s.txt", kSkin));
  struct Expect {
    char const * name;
    int x, y, scale, percent;
  };
  Expect const expected[] = {
      {"a", 5, 10, 1536, 50},   // div=0 divides by 2; 1.5 x 1024
      {"b", -3, 2, 1024, 100},  // scale 0 stored as 1024; 150 % becomes 100
      {"c", 4, 4, 2048, 100},   // the divisor persists into the next group; int=0 means 100
  };
  ASSERT_EQ(skins.ItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    CControlDraw::Item const & item = skins.ItemAt(i);
    EXPECT_EQ(std::string(item.name.data()), expected[i].name);
    EXPECT_EQ(std::vector<int>({item.x, item.y, item.scale, item.percent}),
              std::vector<int>({expected[i].x, expected[i].y, expected[i].scale, expected[i].percent}))
        << expected[i].name;
  }
  // g1 owns items a and b; g2 has no ctrl line, so its control name is empty.
  EXPECT_EQ(skins.GroupAt(0).itemCount, 2);
  EXPECT_EQ(std::string(skins.GroupAt(1).control.data()), "");
}

TEST(ControlDraw, ScaleFollowsTheTargetSizeAndTheMode) {
  CControlDraw skins;
  ASSERT_TRUE(skins.LoadSkinText("/s.txt", kSkin));
  // Minimum width counts the stretch-x part at half: 4 + 5 + 6 = 15; height 5 + 3 + 3 = 11.
  struct Case {
    int mode, width, height, scale;
  };
  // In mode 0 the scale is 16 while the target reaches the minimum size and 11 while it still
  // reaches half the natural width of 20. It is 6 below that, as it is for a height of 5. Modes 1,
  // 2 and 3 give 16, 11 and 6 here even where the target size alone would pick otherwise.
  Case const cases[] = {{0, 20, 15, 16}, {0, 15, 11, 16}, {0, 14, 11, 11}, {0, 10, 11, 11},
                        {0, 7, 11, 6},   {0, 15, 5, 6},   {1, 2, 2, 16},   {2, 90, 90, 11},
                        {3, 90, 90, 6}};
  for (Case const & c : cases) {
    // The mode stays set on the object, so every case sets its own.
    skins.SetSizeMode(c.mode);
    EXPECT_EQ(skins.ChooseScale("box", "normal", c.width, c.height), c.scale)
        << c.mode << " " << c.width << "x" << c.height;
  }
  // A control without stretched parts: half its natural width gives 11, less gives 6.
  skins.SetSizeMode(0);
  EXPECT_EQ(skins.ChooseScale("box", "flat", 10, 5), 16);
}

TEST(ControlDraw, HalfTheNaturalWidthScalesElevenSixteenths) {
  CControlDraw skins;
  std::string const text =
      "<gui>\n<control>\nname=k\nbitmap=k.tga\n<parts>\npart=[0] a,0,0,20,8,\npart=[1] b,20,0,12,8,\n</parts>\n"
      "<state>\nname=s\nline=0,1\n</state>\n</control>\n</gui>\n";
  ASSERT_TRUE(skins.LoadSkinText("/k.txt", text));
  // The natural width is 20 + 12 = 32. A target of 16 is exactly half and gives 11, and one pixel
  // less gives 6. With no stretched part the minimum is the full natural width, so 16 never
  // reaches it.
  EXPECT_EQ(skins.ChooseScale("k", "s", 16, 8), 11);
  EXPECT_EQ(skins.ChooseScale("k", "s", 15, 8), 6);
}

// Drawing from a real bitmap: a 2 x 1 part control whose left part is red and right part blue.
class ControlDrawing : public testing::Test {
 protected:
  // Builds an 8 x 4 bitmap, opaque red on the left half and opaque blue on the right, with a fully
  // transparent top-left pixel. It then writes the bitmap and a two-part skin into the temporary
  // device.
  void SetUp() override {
    std::vector<std::uint32_t> pixels(8 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    pixels[0] = 0x00000000u;  // one transparent pixel
    auto const tga = draw::EncodeTga32(pixels, 8, 4);
    device.WriteFile(device.HostPath("skin/two.tga"), std::string(reinterpret_cast<char const *>(tga.data()), tga.size()));
    device.WriteFile(device.HostPath("skin/two_lo.txt"),
                     "<gui>\n<control>\nname=two\nbitmap=two.tga\n<parts>\npart=[0] l,0,0,4,4,\n"
                     "part=[1] r,4,0,4,4,sx\n</parts>\n<state>\nname=on\nline=0,1\n</state>\n</control>\n</gui>\n");
    ASSERT_TRUE(skins.LoadSkinFile("/skin/two_lo.txt"));
    // The target is the 32 x 8 buffer at 16 bits per pixel; At reads it row-major with a stride of
    // 32.
    target.SetGeometry(32, 8, buffer.data(), 16);
  }
  std::uint16_t At(int x, int y) const { return buffer[y * 32 + x]; }

  testing_support::TempDevice device;
  CControlDraw skins;
  std::array<std::uint16_t, 32 * 8> buffer{};
  draw::DrawSurface target;
};

TEST_F(ControlDrawing, StretchedPartTakesTheRestAndTransparentPixelsKeepTheTarget) {
  std::fill(buffer.begin(), buffer.end(), draw::Rgb565(0x00FF00));
  // Width 20 at x = 2: part l keeps its 4 columns, 2 to 5, and the stretched part r fills the
  // other 16, columns 6 to 21. Rows 1 to 4 take the bitmap's 4 rows.
  ASSERT_TRUE(skins.Draw(2, 1, 20, 4, "two", "on", 100, &target, false));
  EXPECT_EQ(At(2, 1), draw::Rgb565(0x00FF00));  // transparent corner
  EXPECT_EQ(At(3, 1), draw::Rgb565(0xFF0000));
  EXPECT_EQ(At(5, 2), draw::Rgb565(0xFF0000));
  EXPECT_EQ(At(6, 2), draw::Rgb565(0x0000FF));  // the fixed part ends after 4 pixels
  EXPECT_EQ(At(21, 4), draw::Rgb565(0x0000FF));
  EXPECT_EQ(At(22, 4), draw::Rgb565(0x00FF00));  // nothing outside the rectangle
  EXPECT_EQ(At(10, 5), draw::Rgb565(0x00FF00));
  // An unknown state draws nothing and returns false.
  EXPECT_FALSE(skins.Draw(0, 0, 8, 4, "two", "off", 100, &target, false));
  // The last target is remembered.
  EXPECT_TRUE(skins.Draw(0, 4, 0, 0, "two", "on", 100, nullptr, false));
  // Width and height 0 draw at the natural 8 x 4, so from (0, 4) the blue part reaches (7, 7).
  EXPECT_EQ(At(7, 7), draw::Rgb565(0x0000FF));
}

TEST_F(ControlDrawing, AlphaBlendsAndTheCacheHoldsTwelveSizes) {
  std::fill(buffer.begin(), buffer.end(), 0);
  // At 50 percent over black, red lands near half of its 5-bit maximum of 31.
  ASSERT_TRUE(skins.Draw(0, 0, 8, 4, "two", "on", 50, &target, true));
  std::uint16_t const half = At(1, 1);
  EXPECT_GT(draw::Red5(half), 10u);
  EXPECT_LT(draw::Red5(half), 20u);
  // The same size at another percentage is a hit, so the percentage is not part of the cache key.
  ASSERT_TRUE(skins.Draw(0, 0, 8, 4, "two", "on", 100, &target, true));
  EXPECT_EQ(At(1, 1), draw::Rgb565(0xFF0000));
  EXPECT_EQ(skins.CacheMisses(), 1);
  EXPECT_EQ(skins.CacheHits(), 1);
  // Widths 9 to 20 are twelve new sizes, each a miss, bringing misses to 13.
  for (int w = 9; w < 9 + 12; ++w) ASSERT_TRUE(skins.Draw(0, 0, w, 4, "two", "on", 100, &target, true));
  EXPECT_EQ(skins.CacheMisses(), 13);
  // Twelve slots: the 8-pixel size was the oldest and has been evicted; the newest is kept.
  ASSERT_TRUE(skins.Draw(0, 0, 20, 4, "two", "on", 100, &target, true));
  EXPECT_EQ(skins.CacheHits(), 2);
  // Width 8 was pushed out by the twelve newer sizes, so it misses again.
  ASSERT_TRUE(skins.Draw(0, 0, 8, 4, "two", "on", 100, &target, true));
  EXPECT_EQ(skins.CacheMisses(), 14);
}

// Per resolution the default hud skin is two files written under skin/default. Every state's
// natural size is the button side: 32 at low resolution and 64 at high.
TEST(DefaultSkin, EveryButtonStateDrawsAtBothResolutions) {
  testing_support::TempDevice device;
  for (bool high : {false, true}) {
    auto const files = draw::MakeDefaultHudSkin(high);
    ASSERT_EQ(files.size(), 2u);
    for (auto const & f : files)
      device.WriteFile(device.HostPath("skin/default/" + f.name),
                       std::string(reinterpret_cast<char const *>(f.data.data()), f.data.size()));
    CControlDraw skins;
    ASSERT_TRUE(skins.LoadSkinFile(draw::SkinFilePath("/", "hud", high)));
    int const side = high ? 64 : 32;
    std::vector<std::uint16_t> pixels(side * side);
    draw::DrawSurface target;
    target.SetGeometry(side, side, pixels.data(), 16);
    for (char const * state : draw::kHudStates) {
      EXPECT_EQ(skins.NaturalSize("hud", state), (CControlDraw::Size{side, side})) << state;
      std::fill(pixels.begin(), pixels.end(), 0);
      ASSERT_TRUE(skins.Draw(0, 0, 0, 0, "hud", state, 100, &target, false)) << state;
      // Corners stay clear (rounded), the middle carries the light icon or dark body.
      EXPECT_EQ(pixels[0], 0) << state;
      int light = 0;
      // Counts pixels whose 6-bit green exceeds 50 of 63; more than a fortieth of the area must be
      // that light.
      for (auto p : pixels) light += draw::Green6(p) > 50;
      EXPECT_GT(light, side * side / 40) << state;
    }
  }
}

TEST(DefaultSkin, SkinPathTurnsBackslashes) {
  // SkinFilePath turns backslashes into slashes, then joins the root, skin/default/, the name, and
  // _hi or _lo with .txt.
  EXPECT_EQ(draw::SkinFilePath("\\Quilmar K7\\", "hud", true), "/Quilmar K7/skin/default/hud_hi.txt");
  EXPECT_EQ(draw::SkinFilePath("/h/", "hud", false), "/h/skin/default/hud_lo.txt");
}

}  // namespace
