// The navigator as a user runs it: a prepared device, the window under SDL's offscreen video
// driver, a script of pen, key and menu events, and checks on the screenshots it takes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    std::size_t const i = 3 * (static_cast<std::size_t>(y) * width + x);
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};

Picture ReadPng(fs::path const & path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

// Share of pixels in a box of `a` equal to the same box of `b` moved by (dx, dy).
double Matching(Picture const & a, Picture const & b, int x0, int y0, int w, int h, int dx, int dy) {
  int same = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) same += a.At(x, y) == b.At(x + dx, y + dy);
  return static_cast<double>(same) / (w * h);
}

// Pixels within a few steps of `colour` in every channel (the screen surface is 16-bit).
int Count(Picture const & p, std::uint32_t colour) {
  auto near = [&](std::uint32_t c) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(c >> shift & 0xFF) - static_cast<int>(colour >> shift & 0xFF)) > 6) return false;
    return true;
  };
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += near(p.At(x, y));
  return n;
}

double Brightness(Picture const & p, int y0) {
  double sum = 0;
  for (int y = y0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t const c = p.At(x, y);
      sum += (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
    }
  return sum / (3.0 * p.width * (p.height - y0));
}

class Navigator : public testing::Test {
 protected:
  void SetUp() override {
    fs::path const qk7 = testing_support::Qk7Binary();
    buildDir = qk7.parent_path().parent_path().parent_path();
    navigator = buildDir / "tools" / "quilmar-k7" / "quilmar-k7";
    if (!fs::exists(navigator)) GTEST_SKIP() << "quilmar-k7 is not built";
    ASSERT_EQ(testing_support::RunCommand("cd '" + device.WorkingDirectory().string() + "' && '" + qk7.string() +
                                          "' prepare --device-root '" + device.Root().string() + "' >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(fs::exists(device.HostPath("Quilmar K7/VSDB/demo.multi")));
  }
  // Runs the navigator on the device with a script; the exit code.
  int Run(std::string const & size, std::string const & script) {
    fs::path const file = device.WorkingDirectory() / "script.txt";
    device.WriteFile(file, script);
    // The system's video and font libraries keep a few allocations to the end: leak checking
    // is for our own code, which the unit tests cover.
    return testing_support::RunCommand("SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 timeout 120 '" +
                                       navigator.string() + "' --device-root '" + device.Root().string() +
                                       "' --size " + size + " --script '" + file.string() + "' 2>&1");
  }
  fs::path Shot(std::string const & name) { return device.WorkingDirectory() / (name + ".png"); }

  testing_support::TempDevice device;
  fs::path buildDir, navigator;
};

TEST_F(Navigator, DrawsPansZoomsOpensMenusSavesSettingsAndExits) {
  auto const s = [&](char const * name) { return Shot(name).string(); };
  std::string const script = "wait 200\nscreenshot " + s("start") +
                             "\npen-down 240 300\npen-move 260 310\npen-move 300 340\nscreenshot " + s("drag") +
                             "\npen-up 300 340\nwait 150\nscreenshot " + s("panned") +
                             // "plus" sits at (400, 200) on a 480 x 614 view
                             "\npen-down 430 230\npen-up 431 231\nwait 150\nscreenshot " + s("zoomed") +
                             "\npen-down 240 450\nwait 700\nscreenshot " + s("menu") +
                             "\ndialog cancel\nwait 150\ncommand 32840\nwait 150\nscreenshot " + s("night") +
                             "\ncommand 32840\ncommand 32805\nwait 200\nselect cfgAutoSaveTrack 2\nscreenshot " +
                             s("settings") + "\ndialog ok\nwait 200\ndialog yes\nwait 200\ncommand 57665\n";
  ASSERT_EQ(Run("480x640", script), 0);

  Picture const start = ReadPng(Shot("start")), drag = ReadPng(Shot("drag")), panned = ReadPng(Shot("panned"));
  Picture const zoomed = ReadPng(Shot("zoomed")), menu = ReadPng(Shot("menu")), night = ReadPng(Shot("night"));
  for (Picture const * p : {&start, &drag, &panned, &zoomed, &menu, &night}) {
    ASSERT_EQ(p->width, 480);
    ASSERT_EQ(p->height, 640);
  }
  // The map: its background colour and many others (roads, areas, labels).
  EXPECT_GT(Count(start, 0xFFFFAA), 480 * 640 / 20);
  std::set<std::uint32_t> colours;
  for (int y = 100; y < 600; ++y)
    for (int x = 100; x < 380; ++x) colours.insert(start.At(x, y));
  EXPECT_GT(colours.size(), 30u);
  // Dragging blits the rendered map along with the pen: moved by (60, 40).
  EXPECT_GT(Matching(start, drag, 100, 100, 100, 100, 60, 40), 0.95);
  EXPECT_LT(Matching(start, drag, 100, 100, 100, 100, 0, 0), 0.9);
  EXPECT_LT(Matching(start, panned, 100, 100, 280, 400, 0, 0), 0.9);
  // The plus button changes the scale: the panned picture no longer matches, even shifted.
  EXPECT_LT(Matching(panned, zoomed, 100, 100, 280, 400, 0, 0), 0.8);
  // The long press opens the context menu in its light yellow.
  EXPECT_GT(Count(menu, 0xFFFFD0), Count(zoomed, 0xFFFFD0) + 1500);
  // Night colours darken the whole map area (below the menu bar).
  EXPECT_LT(Brightness(night, 40), 0.5 * Brightness(zoomed, 40));
  // The settings page saved the choice, and the settings file was written at exit.
  std::string const ini = device.ReadFile(device.HostPath("Quilmar K7/quilmar_k7.ini"));
  EXPECT_NE(ini.find("\"cfgautosavetrack\"=\"2\""), std::string::npos) << ini;
  EXPECT_TRUE(fs::is_directory(device.HostPath("Quilmar K7/trk")));
}

TEST_F(Navigator, SmallScreenShowsTheMapAndBadScriptsAreRefused) {
  ASSERT_EQ(Run("240x320", "screenshot " + Shot("small").string() + "\nkey right\nquit\n"), 0);
  Picture const small = ReadPng(Shot("small"));
  ASSERT_EQ(small.width, 240);
  ASSERT_EQ(small.height, 320);
  EXPECT_GT(Count(small, 0xFFFFAA), 240 * 320 / 40);
  EXPECT_EQ(Run("240x320", "pen-down 1\n"), 2);
}

}  // namespace

namespace {

// Pixels that differ between two pictures of the same size.
int Differing(Picture const & a, Picture const & b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

TEST_F(Navigator, PositionDialogOpensInTheWindowAndOkOnItsOwnCentreKeepsTheMap) {
  std::string const script = "wait 300\nscreenshot " + Shot("before").string() + "\ncommand 32819\nwait 200\nscreenshot " +
                             Shot("open").string() + "\ndialog ok\nwait 300\nscreenshot " + Shot("after").string() +
                             "\ncommand 57665\n";
  ASSERT_EQ(Run("240x320", script), 0);
  Picture const before = ReadPng(Shot("before")), open = ReadPng(Shot("open")), after = ReadPng(Shot("after"));
  ASSERT_EQ(before.width * before.height, open.width * open.height);
  ASSERT_EQ(before.width * before.height, after.width * after.height);
  EXPECT_GT(Differing(before, open), before.width * before.height / 50);  // the dialog is shown
  EXPECT_LT(Differing(before, after), before.width * before.height / 100);  // and gone, the centre kept
}

}  // namespace
