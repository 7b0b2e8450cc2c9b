/*
 * Runs qk7 font and text commands on a system TrueType font, and skips each test when that font
 * file is absent. A built font must report no missing glyphs and 18 rotation sets, and its text
 * widths must add up word by word. Drawn text must give pictures whose sizes follow the angle. Bad
 * arguments or a junk font must give the expected status and message. Info turns the "font info"
 * output into a map of fields, and PngSize reads an image's size from its header.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;

constexpr char const * kTtf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

class Qk7Font : public testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kTtf)) GTEST_SKIP() << "fonts-liberation2 is not installed";
  }
  int Run(std::string const & args, std::string * out = nullptr, bool stderrToo = false) {
    return RunCommand("'" + testing_support::Qk7Binary() + "' " + args +
                          (stderrToo ? " 2>&1" : " 2>/dev/null"),
                      out);
  }
  // Splits each line at its last space, so a field name may contain spaces. For the line "glyphs
  // 400", the key is "glyphs" and the value is "400".
  std::map<std::string, std::string> Info(std::string const & args) {
    std::string out;
    EXPECT_EQ(Run("font info " + args, &out), 0);
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      auto const cut = line.find_last_of(' ');
      fields[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return fields;
  }
  // Width and height from a PNG's header.
  static std::pair<int, int> PngSize(fs::path const & path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(24, '\0');
    in.read(bytes.data(), 24);
    // Checks only bytes 1 to 3 of the signature. Width and height are read big-endian at offsets
    // 16 and 20.
    if (bytes.substr(1, 3) != "PNG") return {0, 0};
    auto const be = [&](int at) {
      return (std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
             (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
    };
    return {be(16), be(20)};
  }
  testing_support::TempDevice device;
};

TEST_F(Qk7Font, BuildsAFontThatMeasuresAndDrawsHungarian) {
  fs::path const font = device.Root() / "f11b.vmf";
  std::string out;
  ASSERT_EQ(Run("font build " + std::string(kTtf) + " --size 11 --bold -o '" + font.string() + "'",
                &out),
            0);
  // The build summary must report zero missing glyphs.
  EXPECT_NE(out.find(" 0 missing"), std::string::npos) << out;
  auto info = Info("'" + font.string() + "' --text 'Árvíztűrő tükörfúrógép'");
  int const sets = std::stoi(info["sets"]);
  EXPECT_EQ(sets, 18);  // one every 5 degrees for small fonts
  // The glyph count must be one more than a whole multiple of the set count.
  EXPECT_EQ((std::stoi(info["glyphs"]) - 1) % sets, 0);
  EXPECT_EQ(info["magic"], "V4");
  // Every letter has a glyph: the text measures as the sum of its words and the blank ("I").
  int const whole = std::stoi(info["width"]);
  int const first = std::stoi(Info("'" + font.string() + "' --text 'Árvíztűrő'")["width"]);
  int const second = std::stoi(Info("'" + font.string() + "' --text 'tükörfúrógép'")["width"]);
  int const blank = std::stoi(Info("'" + font.string() + "' --text I")["width"]);
  EXPECT_GT(first, 0);
  EXPECT_EQ(whole, first + blank + second);
  // ő is its own glyph in mode 2 and õ in mode 1: the same byte, two code points.
  EXPECT_GT(std::stoi(Info("'" + font.string() + "' --text ő")["width"]), 0);
  EXPECT_GT(std::stoi(Info("'" + font.string() + "' --mode 1 --text õ")["width"]), 0);

  std::map<int, std::pair<int, int>> sizes;
  for (int angle : {0, 45, 90}) {
    fs::path const png = device.Root() / ("t" + std::to_string(angle) + ".png");
    ASSERT_EQ(Run("text --font '" + font.string() + "' --text 'Árvíztűrő tükörfúrógép' --angle " +
                  std::to_string(angle) + " --halo -o '" + png.string() + "'"),
              0);
    sizes[angle] = PngSize(png);
  }
  // The level picture must be wider than the measured text width and less than 60 pixels high.
  EXPECT_GT(sizes[0].first, whole);
  EXPECT_LT(sizes[0].second, 60);
  EXPECT_EQ(sizes[90].first, sizes[0].second);  // the same box turned upright
  EXPECT_EQ(sizes[90].second, sizes[0].first);
  // At 45 degrees both sides must exceed half the level width, since a slanted line spreads over
  // both axes.
  EXPECT_GT(sizes[45].first, sizes[0].first / 2);
  EXPECT_GT(sizes[45].second, sizes[0].first / 2);
}

TEST_F(Qk7Font, BadArgumentsAndFilesFail) {
  fs::path const junk = device.Root() / "junk.vmf";
  // 25 bytes with an embedded null byte, which both font info and text must reject as an invalid
  // font.
  device.WriteFile(junk, std::string("VESTORA-FONT 3X\0 and more", 25));
  std::string out;
  struct Case {
    std::string args;
    int status;
    std::string says;
  } const cases[] = {
      {"font build " + std::string(kTtf) + " -o x.vmf", 2, "usage"},
      {"font build " + std::string(kTtf) + " --size 2 -o x.vmf", 2, "4 to 120"},
      {"font build /nonexistent.ttf --size 11 -o x.vmf", 1, "cannot open font"},
      {"font info '" + junk.string() + "'", 1, "Invalid font file format"},
      {"text --font '" + junk.string() + "' --text a -o x.png", 1, "Invalid font file format"},
      {"text --text a -o x.png", 2, "usage"},
      {"text --font f --text a --color red -o x.png", 2, "RRGGBB"},
  };
  // Each case must exit with its status and print its phrase on standard output or standard error.
  for (auto const & c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args, &out, true), c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
