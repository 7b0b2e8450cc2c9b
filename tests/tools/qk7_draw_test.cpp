/*
 * Runs qk7 image commands against a TempDevice and checks the pictures they write. prepare writes
 * the skin pattern bitmap and a resource file, and keeps files already there unless given --force.
 * png converts bitmaps and TGA images to PNG, and draw-sample renders a 480 by 320 picture. Sizes
 * are read back from the PNG header, and bad input or bad arguments must give status 1 or 2.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_device.hpp"

namespace {

using testing_support::RunCommand;
using testing_support::TempDevice;

class Qk7Images : public testing::Test {
 protected:
  int Run(std::string const & args, std::string * out = nullptr) {
    return RunCommand("cd '" + device.WorkingDirectory().string() + "' && '" +
                          testing_support::Qk7Binary() + "' " + args + " --device-root '" +
                          device.Root().string() + "' 2>/dev/null",
                      out);
  }
  static std::uint32_t Be32(std::string const & s, std::size_t at) {
    // Joins four bytes big-endian, the order PNG uses for integers. Each byte goes through uint8_t
    // first so that a negative char does not spread sign bits.
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
  }
  // Width and height from a PNG's header chunk; zeros when it is not a PNG.
  std::pair<std::uint32_t, std::uint32_t> PngSize(std::filesystem::path const & p) {
    std::string const png = device.ReadFile(p);
    // Requires the eight-byte PNG signature and the IHDR chunk type at offset 12. Width and height
    // then sit at offsets 16 and 20.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
      return {0, 0};
    return {Be32(png, 16), Be32(png, 20)};
  }
  TempDevice device;
};

TEST_F(Qk7Images, PrepareWritesThePatternFileOnceAndPngShowsIt) {
  auto const patterns = device.HostPath("Quilmar K7/skin/default/pattern.dat");
  std::string out;
  ASSERT_EQ(Run("prepare", &out), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "wrote /Quilmar K7/skin/default/pattern.dat\n");
  EXPECT_NE(out.find("wrote /Quilmar K7/res/celestial2b.dat\n"), std::string::npos);
  std::string const file = device.ReadFile(patterns);
  // An 8-bit image with a full palette: 64 × 640 palette indexes.
  EXPECT_EQ(file.size(), 14u + 40 + 1024 + 64 * 640);
  EXPECT_EQ(file.substr(0, 2), "BM");

  device.WriteFile(patterns, "the user's own");
  ASSERT_EQ(Run("prepare", &out), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "kept /Quilmar K7/skin/default/pattern.dat\n");
  EXPECT_NE(out.find("kept /Quilmar K7/res/celestial2b.dat\n"), std::string::npos);
  EXPECT_EQ(device.ReadFile(patterns), "the user's own");
  ASSERT_EQ(Run("prepare --force"), 0);
  // Forcing restores the exact bytes of the first run, so the generated file is identical each
  // time.
  EXPECT_EQ(device.ReadFile(patterns), file);

  auto const png = device.WorkingDirectory() / "patterns.png";
  ASSERT_EQ(Run("png '" + patterns.string() + "' '" + png.string() + "'"), 0);
  EXPECT_EQ(PngSize(png), std::make_pair(64u, 640u));
}

TEST_F(Qk7Images, PngOfTgaImagesAndBadInput) {
  std::string tga(18, '\0');
  // Standard TGA header fields: image type 2 at byte 2, width at 12 and height at 14 as
  // little-endian 16-bit numbers, pixel depth at 16 and alpha bits at 17.
  tga[2] = 2;
  tga[12] = 3;  // 3 × 2, 32 bits with 8 alpha bits
  tga[14] = 2;
  tga[16] = 32;
  tga[17] = 8;
  tga += std::string(3 * 2 * 4, '\x80');
  auto const in = device.WorkingDirectory() / "icon.tga";
  auto const out = device.WorkingDirectory() / "icon.png";
  device.WriteFile(in, tga);
  ASSERT_EQ(Run("png '" + in.string() + "' '" + out.string() + "'"), 0);
  EXPECT_EQ(PngSize(out), std::make_pair(3u, 2u));

  // Thirty bytes keep the 18-byte header but only 12 of the 24 pixel bytes.
  device.WriteFile(in, tga.substr(0, 30));  // cut short
  EXPECT_EQ(Run("png '" + in.string() + "' '" + out.string() + "'"), 1);
  // The header now claims 24 bits per pixel while still giving 8 alpha bits, and conversion must
  // fail with status 1.
  tga[16] = 24;
  device.WriteFile(in, tga);
  EXPECT_EQ(Run("png '" + in.string() + "' '" + out.string() + "'"), 1);
  EXPECT_EQ(Run("png '" + in.string() + "'"), 2);
  EXPECT_EQ(Run("png missing.bmp x.png"), 1);
  EXPECT_EQ(Run("prepare extra"), 2);
}

TEST_F(Qk7Images, DrawSampleWritesTheScreenSizedPicture) {
  auto const out = device.WorkingDirectory() / "sample.png";
  ASSERT_EQ(Run("draw-sample '" + out.string() + "' --night 7"), 0);
  EXPECT_EQ(PngSize(out), std::make_pair(480u, 320u));
  for (char const * bad :
       {"draw-sample", "draw-sample x.png --night 9", "draw-sample x.png --night"})
    EXPECT_EQ(Run(bad), 2) << bad;
}

}  // namespace
