/*
 * Runs qk7 prepare on a fresh temporary device. It checks that the default skin is written at both
 * resolutions, that the high one names eight button states and its bitmap, and that a second run
 * keeps a file the user replaced.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/temp_device.hpp"

namespace {

TEST(Qk7Prepare, WritesTheDefaultSkinOnceAtBothResolutions) {
  testing_support::TempDevice device;
  auto const run = [&](std::string * out) {
    return testing_support::RunCommand("cd '" + device.WorkingDirectory().string() + "' && '" +
                                           testing_support::Qk7Binary() + "' prepare --device-root '" +
                                           device.Root().string() + "' 2>/dev/null",
                                       out);
  };
  std::string out;
  ASSERT_EQ(run(&out), 0);
  for (char const * name : {"hud_lo.txt", "hud_lo.tga", "hud_hi.txt", "hud_hi.tga"}) {
    EXPECT_NE(out.find(std::string("wrote /Quilmar K7/skin/default/") + name), std::string::npos) << name;
  }
  std::string const skin = device.ReadFile(device.HostPath("Quilmar K7/skin/default/hud_hi.txt"));
  for (char const * state : {"plus", "minus", "hand", "zoom", "cubes", "home", "list", "exit"})
    EXPECT_NE(skin.find(std::string("name=") + state + "\n"), std::string::npos) << state;
  EXPECT_NE(skin.find("bitmap=hud_hi.tga"), std::string::npos);
  // Eight 64-pixel buttons side by side, 32 bits with alpha.
  std::string const tga = device.ReadFile(device.HostPath("Quilmar K7/skin/default/hud_hi.tga"));
  // An 18-byte TGA header plus 8 × 64 × 64 pixels of 4 bytes gives 131090 bytes.
  ASSERT_EQ(tga.size(), 18u + 8 * 64 * 64 * 4);
  // Byte 16 of a TGA header is the pixel depth in bits.
  EXPECT_EQ(static_cast<unsigned char>(tga[16]), 32);

  // After the user overwrites the low-resolution skin text, the next run reports it as kept and
  // leaves "mine" untouched.
  device.WriteFile(device.HostPath("Quilmar K7/skin/default/hud_lo.txt"), "mine");
  ASSERT_EQ(run(&out), 0);
  EXPECT_NE(out.find("kept /Quilmar K7/skin/default/hud_lo.txt"), std::string::npos);
  EXPECT_EQ(device.ReadFile(device.HostPath("Quilmar K7/skin/default/hud_lo.txt")), "mine");
}

}  // namespace
