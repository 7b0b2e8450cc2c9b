// qk7 prepare on temporary device roots: everything a home directory needs, written once and
// again only when its source is newer, user edits and settings kept, maps from OSM files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "draw/font_draw.hpp"
#include "platform/codepage.hpp"
#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;

constexpr char const * kFonts[] = {"new_ARIAL11.vmf",   "new_ARIAL11b.vmf", "new_ARIAL13b.vmf",
                                   "new_arial20b.vmf",  "new_ARIAL16b.vmf", "new_ARIAL18b.vmf",
                                   "new_ARIAL26bn.vmf", "new_arial40b.vmf"};
constexpr char const * kSystemFont =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

class Qk7PrepareDevice : public testing::Test {
 protected:
  void SetUp() override {
    // The language sources as a copy of their own, so a test can touch them.
    fs::create_directories(data / "LANG");
    for (auto const & e : fs::directory_iterator(fs::path(QK7_SOURCE_DIR) / "data/LANG"))
      fs::copy_file(e.path(), data / "LANG" / e.path().filename());
    fs::create_directories(noFonts);
  }
  // qk7 prepare with `args`; standard output and error in `out`. `fonts` false points the font
  // directory at an empty one (tests that are not about fonts skip the slow part).
  int Prepare(std::string const & args, std::string * out = nullptr, bool fonts = true) {
    std::string const env = "QK7_DATA_DIR='" + data.string() + "'" +
                            (fonts ? std::string() : " QK7_FONT_DIR='" + noFonts.string() + "'");
    return Qk7(env, "prepare " + args, out);
  }
  int Qk7(std::string const & env, std::string const & args, std::string * out = nullptr) {
    return RunCommand("cd '" + cwd.string() + "' && " + env + " '" + testing_support::Qk7Binary() +
                          "' " + args + " --device-root '" + device.Root().string() + "' 2>&1",
                      out);
  }
  fs::path Home(std::string const & relative) const {
    return device.HostPath("Quilmar K7/" + relative);
  }
  // The lines of `out` that start with `prefix`.
  static std::vector<std::string> Lines(std::string const & out, std::string const & prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
  }
  // Modification time of every file below the device root.
  std::map<fs::path, fs::file_time_type> Times() const {
    std::map<fs::path, fs::file_time_type> times;
    for (auto const & e : fs::recursive_directory_iterator(device.Root()))
      if (e.is_regular_file()) times[e.path()] = e.last_write_time();
    return times;
  }

  testing_support::TempDevice device;
  fs::path cwd = device.WorkingDirectory();
  fs::path data = cwd / "data";
  fs::path noFonts = cwd / "no-fonts";
};

TEST_F(Qk7PrepareDevice, FreshDeviceGetsEverythingAndASecondRunWritesNothing) {
  std::string out;
  ASSERT_EQ(Prepare("", &out), 0) << out;
  for (char const * dir : {"INDEX", "snd", "poi", "trk", "wpt", "weather"})
    EXPECT_TRUE(fs::is_directory(Home(dir))) << dir;
  for (char const * file : {"quilmar_k7.ini", "skin/default/pattern.dat", "skin/default/hud_hi.txt",
                            "res/celestial2b.dat"})
    EXPECT_TRUE(fs::is_regular_file(Home(file))) << file;

  // Language files in Windows-1250: "Iránytű" with its single-byte letters, nothing of UTF-8.
  std::string const hu = device.ReadFile(Home("LANG/hu.lang"));
  EXPECT_EQ(hu, platform::FromUtf8(device.ReadFile(data / "LANG/hu.lang")));
  EXPECT_NE(hu.find("Ir\xE1nyt\xFB"), std::string::npos);
  EXPECT_EQ(hu.find("\xC5\xB1"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Home("LANG/en.lang")));

  // The map is the demo region, as qk7 compile makes it, and it opens.
  ASSERT_EQ(Qk7("", "demo-osm -o demo.osm"), 0);
  ASSERT_EQ(Qk7("", "compile demo.osm --home reference --name demo --language hu"), 0);
  EXPECT_EQ(device.ReadFile(Home("VSDB/demo.multi")),
            device.ReadFile(cwd / "reference/VSDB/demo.multi"));
  std::string stats;
  EXPECT_EQ(Qk7("", "map stats --json", &stats), 0);
  EXPECT_NE(stats.find("\"cells\""), std::string::npos) << stats;

  if (fs::exists(kSystemFont)) {
    for (char const * name : kFonts) {
      std::string const font = device.ReadFile(Home(std::string("res/") + name));
      draw::CFontDraw draw;
      draw::MemoryFontInput in(std::as_bytes(std::span(font.data(), font.size())));
      ASSERT_TRUE(draw.LoadFont(in)) << name;
      EXPECT_GT(draw.LineHeight(), 0) << name;
    }
  }

  auto const written = Lines(out, "wrote ");
  ASSERT_EQ(Prepare("", &out), 0) << out;
  EXPECT_TRUE(Lines(out, "wrote ").empty()) << out;
  EXPECT_EQ(Lines(out, "kept ").size(), written.size()) << out;
}

// The fonts are compiled on two threads (this test also runs under ThreadSanitizer): each must
// equal what the font command makes of the same face on its own.
TEST_F(Qk7PrepareDevice, FontsFromTwoThreadsEqualTheFontCommands) {
  if (!fs::exists(kSystemFont))
    GTEST_SKIP() << "Liberation Sans is not installed (fonts-liberation2)";
  std::string out;
  ASSERT_EQ(Prepare("", &out), 0) << out;
  struct Case {
    char const * name;
    char const * face;
    char const * options;
  };
  Case const cases[] = {{"new_ARIAL11.vmf", "Regular", "--size 11"},
                        {"new_ARIAL11b.vmf", "Bold", "--size 11 --bold"},
                        {"new_ARIAL13b.vmf", "Bold", "--size 13 --bold"},
                        {"new_arial20b.vmf", "Bold", "--size 20 --bold"},
                        {"new_ARIAL16b.vmf", "Bold", "--size 16 --bold"},
                        {"new_ARIAL18b.vmf", "Bold", "--size 18 --bold"},
                        {"new_ARIAL26bn.vmf", "Bold", "--size 26 --bold --narrow"},
                        {"new_arial40b.vmf", "Bold", "--size 40 --bold"}};
  ASSERT_EQ(std::size(cases), std::size(kFonts));
  fs::path const dir = fs::path(kSystemFont).parent_path();
  for (Case const & c : cases) {
    fs::path const ttf = dir / (std::string("LiberationSans-") + c.face + ".ttf");
    ASSERT_EQ(Qk7("", "font build '" + ttf.string() + "' " + c.options + " -o single.vmf"), 0)
        << c.name;
    EXPECT_EQ(device.ReadFile(Home(std::string("res/") + c.name)),
              device.ReadFile(cwd / "single.vmf"))
        << c.name;
  }
}

TEST_F(Qk7PrepareDevice, NewerSourcesAreRewrittenUserEditsAndSettingsKept) {
  std::string out;
  ASSERT_EQ(Prepare("", &out), 0) << out;
  auto const firstWritten = Lines(out, "wrote ").size();

  // A language source touched after its copy was made: that copy alone is made again.
  fs::last_write_time(data / "LANG/en.lang", fs::file_time_type::clock::now());
  ASSERT_EQ(Prepare("", &out), 0) << out;
  EXPECT_EQ(Lines(out, "wrote "), std::vector<std::string>{"wrote /Quilmar K7/LANG/en.lang"})
      << out;

  // Files the user edited after they were generated are the user's; so are the settings, even
  // with --force.
  std::string const patterns = device.ReadFile(Home("skin/default/pattern.dat"));
  device.WriteFile(Home("skin/default/pattern.dat"), "my patterns");
  device.WriteFile(Home("quilmar_k7.ini"), "\"cfgNightColor\"=\"3\"\r\n");
  ASSERT_EQ(Prepare("", &out), 0) << out;
  EXPECT_TRUE(Lines(out, "wrote ").empty()) << out;
  EXPECT_EQ(device.ReadFile(Home("skin/default/pattern.dat")), "my patterns");

  ASSERT_EQ(Prepare("--force", &out), 0) << out;
  EXPECT_EQ(Lines(out, "kept "), std::vector<std::string>{"kept /Quilmar K7/quilmar_k7.ini"})
      << out;
  EXPECT_EQ(Lines(out, "wrote ").size(), firstWritten - 1) << out;
  EXPECT_EQ(device.ReadFile(Home("skin/default/pattern.dat")), patterns);
  EXPECT_NE(device.ReadFile(Home("quilmar_k7.ini")).find("\"cfgNightColor\"=\"3\""),
            std::string::npos);
}

TEST_F(Qk7PrepareDevice, OsmFilesCompileIntoTheirOwnMapWhichReplacesTheDemo) {
  ASSERT_EQ(Qk7("", "demo-osm -o region.osm"), 0);
  ASSERT_EQ(Qk7("", "compile region.osm --home reference --name budapest"), 0);
  std::string out;
  ASSERT_EQ(Prepare("", &out, false), 0) << out;
  ASSERT_TRUE(fs::exists(Home("VSDB/demo.multi")));

  ASSERT_EQ(Prepare("--osm region.osm --name budapest", &out, false), 0) << out;
  EXPECT_EQ(device.ReadFile(Home("VSDB/budapest.multi")),
            device.ReadFile(cwd / "reference/VSDB/budapest.multi"));
  EXPECT_FALSE(fs::exists(Home("VSDB/demo.multi")));
  EXPECT_EQ(Lines(out, "removed ").size(), 1u) << out;

  // Up to date, then made again once its OpenStreetMap file is newer; without --osm the
  // user's map stands alone.
  ASSERT_EQ(Prepare("--osm region.osm --name budapest", &out, false), 0) << out;
  EXPECT_EQ(Lines(out, "kept /Quilmar K7/VSDB/budapest.multi").size(), 1u) << out;
  fs::last_write_time(cwd / "region.osm", fs::file_time_type::clock::now());
  ASSERT_EQ(Prepare("--osm region.osm --name budapest", &out, false), 0) << out;
  EXPECT_EQ(Lines(out, "wrote "), std::vector<std::string>{"wrote /Quilmar K7/VSDB/budapest.multi"})
      << out;
  ASSERT_EQ(Prepare("", &out, false), 0) << out;
  EXPECT_TRUE(Lines(out, "wrote ").empty()) << out;
  EXPECT_FALSE(fs::exists(Home("VSDB/demo.multi")));

  // The map's name defaults to the first file's; several files make one map.
  fs::copy_file(cwd / "region.osm", cwd / "second.osm");
  ASSERT_EQ(Prepare("--osm region.osm second.osm", &out, false), 0) << out;
  EXPECT_TRUE(fs::exists(Home("VSDB/region.multi")));
}

TEST_F(Qk7PrepareDevice, WithoutLiberationSansTheFontsAreSkippedAndTheRestDone) {
  std::string out;
  ASSERT_EQ(Prepare("", &out, false), 0) << out;
  EXPECT_NE(out.find("Liberation Sans"), std::string::npos) << out;
  for (char const * name : kFonts)
    EXPECT_FALSE(fs::exists(Home(std::string("res/") + name))) << name;
  for (char const * file :
       {"LANG/hu.lang", "skin/default/pattern.dat", "quilmar_k7.ini", "VSDB/demo.multi"})
    EXPECT_TRUE(fs::exists(Home(file))) << file;
}

TEST_F(Qk7PrepareDevice, BadOsmInputFailsClearlyAndTouchesNothing) {
  std::string out;
  // Nothing is written to a fresh root when an input is missing.
  EXPECT_EQ(Prepare("--osm missing.osm", &out, false), 1);
  EXPECT_NE(out.find("missing.osm: no such file"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(device.HostPath("Quilmar K7")));

  ASSERT_EQ(Prepare("", &out, false), 0) << out;
  ASSERT_EQ(Qk7("", "demo-osm -o region.osm"), 0);
  auto const before = Times();
  EXPECT_EQ(Prepare("--osm region.osm --osm missing.osm --name x", &out, false), 1);
  EXPECT_EQ(Times(), before);

  // A file that is no OpenStreetMap data fails its map only; the demo region stays.
  device.WriteFile(cwd / "broken.osm", "<osm><node id='1' lat='47.5' lon='19.0'");
  EXPECT_EQ(Prepare("--osm broken.osm", &out, false), 1);
  EXPECT_NE(out.find("broken.osm"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(Home("VSDB/broken.multi")));
  EXPECT_TRUE(fs::exists(Home("VSDB/demo.multi")));

  for (char const * args : {"extra", "--osm", "--name x", "--osm broken.osm --name ../x",
                            "--osm demo.osm", "--osm broken.osm --name DEMO", "--bogus"})
    EXPECT_EQ(Prepare(args, nullptr, false), 2) << args;
}

}  // namespace
