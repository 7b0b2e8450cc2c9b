/*
 * Runs qk7 render against a map compiled from the demo OpenStreetMap region, or from a shared
 * Monaco extract when one is present. It decodes the PNG files written and checks their size, how
 * many distinct colours they hold, and the brightness of the night variant. Standard error is
 * merged into the output, so the --time report can be searched. Usage errors exit with 2;
 * rendering without any map exits with 1 and leaves no file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "mapview/golden_image.hpp"
#include "support/temp_device.hpp"

namespace {

using testing_support::RunCommand;
namespace fs = std::filesystem;

class Qk7Render : public testing::Test {
protected:
  int Run(std::string const & args, std::string * out = nullptr) {
    std::string const cmd = "cd '" + dir.string() + "' && '" + testing_support::Qk7Binary() + "' " + args +
                            " --device-root '" + device.Root().string() + "' 2>&1";
    return RunCommand(cmd, out);
  }
  // A failed ASSERT here returns only from CompileDemo; the test goes on and fails later on the
  // missing map.
  void CompileDemo() {
    ASSERT_EQ(Run("demo-osm -o demo.osm"), 0);
    ASSERT_EQ(Run("compile demo.osm --home '" + Home() + "' --name demo --language hu"), 0);
  }
  std::string Home() const { return (device.Root() / "Quilmar K7").string(); }
  // Tests assert that the returned optional holds an image before using it.
  std::optional<golden::Image> ReadPng(std::string const & name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::vector<std::uint8_t> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return golden::DecodePng(bytes);
  }
  // Each RGB triple is packed into 24 bits, so (255, 0, 16) counts as 0xFF0010. The bound i + 2 <
  // size skips a trailing partial triple.
  static std::size_t Colours(golden::Image const & img) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
      colours.insert(std::uint32_t{img.rgb[i]} << 16 | img.rgb[i + 1] << 8 | img.rgb[i + 2]);
    return colours.size();
  }
  testing_support::TempDevice device;
  fs::path dir = device.WorkingDirectory();
};

TEST_F(Qk7Render, RendersTheDemoRegionWithTimes) {
  CompileDemo();
  std::string out;
  ASSERT_EQ(Run("render --center 47.5,19.05 --scale 40 --time -o town.png", &out), 0) << out;
  EXPECT_NE(out.find("cell loading"), std::string::npos) << out;
  EXPECT_NE(out.find("first frame after"), std::string::npos) << out;
  auto const img = ReadPng("town.png");
  ASSERT_TRUE(img);
  // Without --size the picture is 480 × 640.
  EXPECT_EQ(img->width, 480);
  EXPECT_EQ(img->height, 640);
  EXPECT_GT(Colours(*img), 8u);
  // The same region fitted from a box, supersampled and turned, at another size.
  ASSERT_EQ(Run("render --bbox 47.48,19.02,47.52,19.08 --size 240x320 --aa --rotate 45 -o fit.png", &out), 0) << out;
  auto const fit = ReadPng("fit.png");
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->width, 240);
  EXPECT_GT(Colours(*fit), 8u);
  // The night transform darkens the picture (half brightness: type 7).
  ASSERT_EQ(Run("render --center 47.5,19.05 --scale 40 --night 7 -o night.png"), 0);
  auto const night = ReadPng("night.png");
  ASSERT_TRUE(night);
  // All channel bytes are summed. Both pictures have the default size, so the same index is valid
  // in each. The night total must stay below two thirds of the day total.
  long day = 0, dark = 0;
  for (std::size_t i = 0; i < img->rgb.size(); ++i) {
    day += img->rgb[i];
    dark += night->rgb[i];
  }
  EXPECT_LT(dark * 3, day * 2);
}

TEST_F(Qk7Render, Failures) {
  for (char const * args :
       {"render -o x.png", "render --center 47.5,19 -o x.png", "render --scale 10 -o x.png",
        "render --center 47.5,19 --scale 10", "render --center 47.5 --scale 10 -o x.png",
        "render --center 95,19 --scale 10 -o x.png", "render --center 47.5,19 --scale -3 -o x.png",
        "render --center 47.5,19 --scale 10 --size 10x10 -o x.png",
        "render --center 47.5,19 --scale 10 --size 480 -o x.png",
        "render --center 47.5,19 --scale 10 --night 9 -o x.png",
        "render --bbox 47.6,19,47.5,19.1 -o x.png",
        "render --bbox 47.5,19,47.6,19.1 --center 47.5,19 --scale 10 -o x.png",
        "render --center 47.5,19 --scale 10 --frames 0 -o x.png",
        "render --center 47.5,19 --scale 10 --bogus -o x.png"})
    EXPECT_EQ(Run(args), 2) << args;
  // No map at all.
  EXPECT_EQ(Run("render --center 47.5,19 --scale 10 -o x.png"), 1);
  // A failed render must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(Qk7Render, RealExtractMakesAMap) {
  auto const osm = testing_support::SharedDir("osm");
  // Skipped unless a shared directory with the Monaco extract exists.
  if (!osm || !fs::exists(*osm / "monaco.osm.gz")) GTEST_SKIP() << "no shared OpenStreetMap extracts";
  ASSERT_EQ(Run("compile '" + (*osm / "monaco.osm.gz").string() + "' --home '" + Home() + "' --name monaco"), 0);
  std::string out;
  ASSERT_EQ(Run("render --center 43.7384,7.4246 --scale 32 --time -o monaco.png", &out), 0) << out;
  // A street-level view of Monaco holds hundreds of roads and areas.
  auto const roads = out.find(" roads");
  ASSERT_NE(roads, std::string::npos) << out;
  // The count is the number just before " roads", after the preceding ", ": "..., 250 roads" reads
  // as 250.
  EXPECT_GT(std::stoi(out.substr(out.rfind(", ", roads) + 2)), 100) << out;
  auto const img = ReadPng("monaco.png");
  ASSERT_TRUE(img);
  EXPECT_GT(Colours(*img), 30u);
}

}  // namespace
