/*
 * Tests the BMP and TGA decoders of CBitmapDraw and its path-based LoadImage. Files are built in
 * memory by the fixtures: MakeBmp takes a BmpSpec, and MakeTga takes width, height, depth,
 * descriptor and pixel bytes. Each file is decoded through a Bytes view and checked by size,
 * depth, path, pixel ownership and PixelAt. A refused decode must leave the object without pixels,
 * and truncated files are tried at every length. The file tests write images into a TempDevice and
 * check that members of an archive written by AflWriter, read through an attached FileLib, are
 * found before plain files.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/block_writer.hpp"
#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"
#include "image_fixtures.hpp"
#include "support/temp_device.hpp"

namespace {

using draw::CBitmapDraw;
using draw_test::BmpSpec;
using draw_test::Bytes;
using draw_test::MakeBmp;
using draw_test::MakeTga;

// 4 × 2, palette 0 red, 1 green, 2 blue, 3 grey 0x303030; stored rows: 0 1 2 3 / 3 2 1 0.
BmpSpec SmallBmp() {
  BmpSpec s;
  s.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x303030};
  s.rows = {0, 1, 2, 3, 3, 2, 1, 0};
  return s;
}

TEST(BmpLoader, ConvertsThroughThePaletteToEveryTarget) {
  BmpSpec const spec = SmallBmp();
  std::string const file = MakeBmp(spec);
  // At target 16 each pixel is expected as Rgb565 of its palette colour, and at 24 and 32 as the
  // palette value itself.
  for (int target : {16, 24, 32}) {
    CBitmapDraw b;
    ASSERT_TRUE(b.DecodeBmp(Bytes(file), target, "x.bmp")) << target;
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.BitsPerPixel(), target);
    EXPECT_EQ(b.Path(), "x.bmp");
    // Decoding allocates a pixel buffer that the object owns.
    EXPECT_TRUE(b.OwnsPixels());
    EXPECT_EQ(b.Palette()[1], 0x00FF00u);
    // Positive height: the file's first row is the bottom row.
    for (int x = 0; x < 4; ++x) {
      // Output row 0 comes from the second stored row, indices 3 2 1 0, so PixelAt(0, 0) is grey
      // 0x303030 and PixelAt(3, 0) is red.
      std::uint32_t const top = spec.palette[spec.rows[4 + x]];
      std::uint32_t const bottom = spec.palette[spec.rows[x]];
      EXPECT_EQ(b.PixelAt(x, 0), target == 16 ? draw::Rgb565(top) : top);
      EXPECT_EQ(b.PixelAt(x, 1), target == 16 ? draw::Rgb565(bottom) : bottom);
    }
  }
}

TEST(BmpLoader, NegativeHeightKeepsRowOrderAndFourBitPacksGreys) {
  BmpSpec spec = SmallBmp();
  spec.width = 3;  // odd width: pixels pack across rows
  spec.height = -2;
  spec.rows = {0, 1, 3, 2, 3, 0};
  CBitmapDraw b;
  // Target 4 stores grey levels, two pixels per byte.
  ASSERT_TRUE(b.DecodeBmp(Bytes(MakeBmp(spec)), 4));
  // grey = (R + G + B) ÷ 48: red, green, blue 5; 0x303030 → 3.
  unsigned const expected[6] = {5, 5, 3, 5, 3, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.PixelAt(i % 3, i / 3), expected[i]) << i;
  // Pixels pack high nibble first and run on across rows: the greys 5 5 / 3 5 / 3 5 give bytes
  // 0x55, 0x35, 0x35.
  EXPECT_EQ(b.Data()[0], 0x55);
  EXPECT_EQ(b.Data()[1], 0x35);
  EXPECT_EQ(b.Data()[2], 0x35);
}

TEST(BmpLoader, RefusesBadHeadersAndTargets) {
  struct Case {
    char const * what;
    BmpSpec spec;
    int target;
  };
  // Builds a copy of SmallBmp with one change applied, so each case differs from a file that
  // decodes in a single field.
  auto with = [](auto change) {
    BmpSpec s = SmallBmp();
    change(s);
    return s;
  };
  Case const cases[] = {
      {"8-bit target", SmallBmp(), 8},
      {"unknown target", SmallBmp(), 15},
      {"zero width", with([](BmpSpec & s) { s.width = 0; }), 16},
      {"negative width", with([](BmpSpec & s) { s.width = -4; }), 16},
      {"zero height", with([](BmpSpec & s) { s.height = 0; }), 16},
      {"width too large", with([](BmpSpec & s) { s.width = 40000; }), 16},
      {"most negative height",
       with([](BmpSpec & s) { s.height = std::numeric_limits<std::int32_t>::min(); }), 16},
      {"huge area", with([](BmpSpec & s) { s.width = s.height = 32767; }), 32},
      {"24-bit file", with([](BmpSpec & s) { s.bitCount = 24; }), 16},
      {"palette over 256", with([](BmpSpec & s) { s.colorsUsed = 257; }), 16},
      {"pixel offset past the end", with([](BmpSpec & s) { s.pixelOffset = 1u << 31; }), 16},
  };
  // A refused header must not leave a partial image behind.
  for (Case const & c : cases) {
    CBitmapDraw b;
    EXPECT_FALSE(b.DecodeBmp(Bytes(MakeBmp(c.spec)), c.target)) << c.what;
    EXPECT_FALSE(b.HasPixels()) << c.what;
  }
}

TEST(BmpLoader, EveryCutOfTheFileFails) {
  // Truncation is checked with colorsUsed both 0 and 4, the two ways this file's palette length
  // can be given.
  for (std::uint32_t colors : {0u, 4u}) {
    BmpSpec spec = SmallBmp();
    spec.colorsUsed = colors;
    std::string const file = MakeBmp(spec);
    CBitmapDraw b;
    // The whole file must decode, so each failure below comes from the cut alone.
    ASSERT_TRUE(b.DecodeBmp(Bytes(file), 16));
    // Every prefix from empty up to one byte short is tried.
    for (std::size_t n = 0; n < file.size(); ++n) {
      std::string const cut = file.substr(0, n);  // own buffer: ASan sees every overread
      CBitmapDraw c;
      EXPECT_FALSE(c.DecodeBmp(Bytes(cut), 16)) << n;
    }
  }
}

TEST(BmpLoader, ASmallPaletteLeavesTheRestBlackAndLoadingAgainReplaces) {
  BmpSpec spec = SmallBmp();
  spec.colorsUsed = 2;
  // Indices 2 and 3 lie past the two-entry palette and must decode as black rather than fail.
  spec.rows = {0, 1, 2, 3, 0, 0, 0, 0};
  CBitmapDraw b;
  ASSERT_TRUE(b.DecodeBmp(Bytes(MakeBmp(spec)), 32));
  // Positive height puts the first stored row at y = 1: index 1 is green and index 2 is black.
  EXPECT_EQ(b.PixelAt(1, 1), 0x00FF00u);
  EXPECT_EQ(b.PixelAt(2, 1), 0u);
  // Decoding a TGA into the same object replaces the BMP, so width and depth follow the new file.
  std::string const tga = MakeTga(1, 1, 16, 1, {0xFF, 0x7F});
  ASSERT_TRUE(b.DecodeTga(Bytes(tga)));
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.BitsPerPixel(), 16);
}

TEST(TgaLoader, AcceptsThreeCombinationsAndSwapsRows) {
  // 2 × 2, bottom row stored first.
  struct Case {
    // The accepted pairs are depth 16 with descriptor 1, 32 with 8 and 8 with 8, and bpp is the
    // depth that results.
    int depth, descriptor, bpp;
    std::vector<std::uint8_t> bytes;
    std::uint32_t topLeft, bottomRight;
  };
  // 1-5-5-5 0x7FFF (white) becomes 0xFFDF: red and green move up one bit, the low green bit 0.
  // 0x0421 (1, 1, 1) becomes 0x0841.
  Case const cases[] = {
      {16, 1, 16, {0x00, 0x00, 0x21, 0x04, 0xFF, 0x7F, 0x1F, 0x80}, 0xFFDF, 0x0841},
      {32, 8, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0x0C0B0A09, 0x08070605},
      {8, 8, 8, {1, 2, 3, 4}, 3, 2},
  };
  // The second stored row becomes row 0. For 32 bits, (0, 0) is bytes 9…12 read little-endian as
  // 0x0C0B0A09 and (1, 1) is bytes 5…8. For 8 bits they are 3 and 2.
  for (Case const & c : cases) {
    CBitmapDraw b;
    ASSERT_TRUE(b.DecodeTga(Bytes(MakeTga(2, 2, c.depth, c.descriptor, c.bytes)), "a.tga"))
        << c.depth;
    EXPECT_EQ(b.BitsPerPixel(), c.bpp);
    EXPECT_EQ(b.PixelAt(0, 0), c.topLeft) << c.depth;
    EXPECT_EQ(b.PixelAt(1, 1), c.bottomRight) << c.depth;
  }
  CBitmapDraw b;  // the top bit of a 16-bit pixel is dropped
  ASSERT_TRUE(b.DecodeTga(Bytes(MakeTga(1, 1, 16, 1, {0x1F, 0x80}))));
  // 0x801F loses bit 15 and keeps the low five bits as they are.
  EXPECT_EQ(b.PixelAt(0, 0), 0x001Fu);
}

TEST(TgaLoader, RefusesOtherFormatsSizesAndShortFiles) {
  struct Case {
    int width, height, depth, descriptor;
    std::size_t bytes;
  };
  Case const cases[] = {
      {2, 2, 24, 8, 12}, {2, 2, 24, 0, 12},         {2, 2, 16, 0, 8}, {2, 2, 32, 0, 16},
      {2, 2, 8, 0, 4},   {0, 2, 16, 1, 8},          {2, 0, 16, 1, 8}, {40000, 1, 8, 8, 40000},
      {2, 2, 32, 8, 15}, {65535, 65535, 32, 8, 16},
  };
  // Pixel bytes are all 1, so each refusal comes from the header. The cases are depth 24,
  // descriptors outside the accepted pairs, zero sizes, width 40000, a file one byte short at 15,
  // and a 65535 × 65535 area.
  for (Case const c : cases) {
    CBitmapDraw b;
    std::string const file =
        MakeTga(c.width, c.height, c.depth, c.descriptor, std::vector<std::uint8_t>(c.bytes, 1));
    EXPECT_FALSE(b.DecodeTga(Bytes(file))) << c.width << "x" << c.height << " " << c.depth;
    EXPECT_FALSE(b.HasPixels());
  }
  // A valid 2 × 1 32-bit file, every prefix of which must fail.
  std::string const good = MakeTga(2, 1, 32, 8, std::vector<std::uint8_t>(8, 1));
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::string const cut = good.substr(0, n);
    CBitmapDraw b;
    EXPECT_FALSE(b.DecodeTga(Bytes(cut))) << n;
  }
}

TEST(ImageFiles, LoadPicksTheLoaderByThePath) {
  testing_support::TempDevice device;
  device.WriteFile(device.HostPath("Quilmar K7/res/a.bmp"), MakeBmp(SmallBmp()));
  device.WriteFile(device.HostPath("Quilmar K7/res/b.tga"), MakeTga(1, 1, 32, 8, {1, 2, 3, 0xFF}));
  CBitmapDraw b;
  // The requested directory is spelt "RES" while the file was written under "res", and it still
  // loads. Path() keeps the caller's spelling.
  ASSERT_TRUE(b.LoadImage("/Quilmar K7/RES/a.bmp", 16));
  EXPECT_EQ(b.Path(), "/Quilmar K7/RES/a.bmp");
  // (0, 1) is the bottom-left pixel, stored first with index 0, red.
  EXPECT_EQ(b.PixelAt(0, 1), draw::Rgb565(0xFF0000));
  // With no target given, the TGA keeps its own depth, and bytes 1, 2, 3, 0xFF read back as
  // 0xFF030201.
  ASSERT_TRUE(b.LoadImage("/Quilmar K7/res/b.tga"));
  EXPECT_EQ(b.PixelAt(0, 0), 0xFF030201u);
  // A missing file fails and drops the pixels of the image loaded before it.
  EXPECT_FALSE(b.LoadImage("/Quilmar K7/res/missing.bmp"));
  EXPECT_FALSE(b.HasPixels());
}

TEST(ImageFiles, ArchiveMembersComeBeforePlainFiles) {
  testing_support::TempDevice device;
  std::string const inArchive = MakeTga(1, 1, 32, 8, {1, 1, 1, 0xFF});
  core::AflWriter writer;
  std::string error;
  // The member name differs in case from the requested icon.tga.
  ASSERT_TRUE(writer.AddMember("Icon.TGA", Bytes(inArchive), error)) << error;
  device.WriteFile(device.HostPath("Quilmar K7/res/icon.tga"),
                   MakeTga(1, 1, 32, 8, {2, 2, 2, 0xFF}));
  device.WriteFile(device.HostPath("Quilmar K7/res/plain.tga"),
                   MakeTga(1, 1, 32, 8, {3, 3, 3, 0xFF}));
  ASSERT_EQ(writer.WriteDeviceFile("/Quilmar K7/res.afl", error), 0) << error;
  core::FileLib shared("images");
  CBitmapDraw b;
  b.AttachReader(&shared);
  // icon.tga exists both in the archive and on disk, and the archive's pixels 0x010101 win.
  ASSERT_TRUE(b.LoadImage("/Quilmar K7/res/icon.tga"));
  EXPECT_EQ(b.PixelAt(0, 0), 0xFF010101u);
  // plain.tga exists only on disk, so lookup falls back to the plain file.
  ASSERT_TRUE(b.LoadImage("/Quilmar K7/res/plain.tga"));
  EXPECT_EQ(b.PixelAt(0, 0), 0xFF030303u);
}

}  // namespace
