// The navigator as a user runs it: a prepared device, the window under SDL's offscreen video
// driver, a script of pen, key and menu events, and checks on the screenshots it takes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/nmea_lines.hpp"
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

namespace {

// A receiver log of a drive east along the demo region's main road at 50 km/h: one group of
// GGA, GSA, GSV and RMC per second, as receivers send them.
std::string DriveEastLog(int seconds) {
  auto const line = testing_support::NmeaLine;
  std::string log;
  for (int s = 0; s < seconds; ++s) {
    double const longitude = 19.044 + s * 0.000184;
    double const minutes = (longitude - 19.0) * 60;
    char time[16], lon[32];
    std::snprintf(time, sizeof time, "12%02d%02d", s / 60, s % 60);
    std::snprintf(lon, sizeof lon, "019%07.4f", minutes);
    std::string const position = std::string("4730.0720,N,") + lon + ",E";
    log += line(std::string("GPGGA,") + time + "," + position + ",1,08,1.0,120.0,M,40.0,M,,");
    log += line("GPGSA,A,3,01,02,12,14,,,,,,,,,1.8,1.0,1.5");
    log += line("GPGSV,1,1,04,01,40,083,46,02,17,308,41,12,90,000,39,14,00,000,45");
    log += line(std::string("GPRMC,") + time + ",A," + position + ",27.0,90.0,010120,,");
  }
  return log;
}

// The centre row of the arrow's colour around the vehicle: the notch lies opposite the tip.
struct ArrowShape {
  int count = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
ArrowShape FindArrow(Picture const & p, std::uint32_t colour, int x0, int y0, int x1, int y1) {
  ArrowShape a;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (p.At(x, y) == colour) {
        ++a.count;
        a.minX = std::min(a.minX, x), a.maxX = std::max(a.maxX, x);
        a.minY = std::min(a.minY, y), a.maxY = std::max(a.maxY, y);
      }
  return a;
}

TEST_F(Navigator, FollowsAReplayedDriveAndShowsTheSatellites) {
  fs::path const log = device.WorkingDirectory() / "drive.nmea";
  device.WriteFile(log, DriveEastLog(40));
  ASSERT_EQ(testing_support::RunCommand("'" + testing_support::Qk7Binary() + "' settings set CommPort 'file:" +
                                        log.string() + "' --device-root '" + device.Root().string() + "' >/dev/null"),
            0);
  auto const s = [&](char const * name) { return Shot(name).string(); };
  // The port opens 14 s after start (the receiver's reopening rule); the replay then sends a
  // fix a second.
  std::string const script = "command 32790\nwait 300\nscreenshot " + s("before") + "\nwait 17500\nscreenshot " +
                             s("following") + "\ncommand 32801\nwait 400\nscreenshot " + s("gps") + "\nquit\n";
  ASSERT_EQ(Run("480x640", script), 0);
  Picture const before = ReadPng(Shot("before")), following = ReadPng(Shot("following")), gps = ReadPng(Shot("gps"));
  ASSERT_EQ(following.width, 480);
  ASSERT_EQ(gps.width, 480);
  std::uint32_t const blue = 0x0000FF;  // the arrow's colour ("cfgColArrow")
  EXPECT_EQ(FindArrow(before, blue, 0, 0, 480, 640).count, 0);
  // The map is centred 0.6 * 480 / 2 = 144 pixels east of the vehicle: the arrow sits left of
  // the centre, its tip towards the east.
  ArrowShape const arrow = FindArrow(following, blue, 40, 200, 440, 500);
  ASSERT_GT(arrow.count, 60);
  int const cx = (arrow.minX + arrow.maxX) / 2;
  EXPECT_NEAR(cx, 240 - 144, 14);
  EXPECT_GT(arrow.maxX - arrow.minX, arrow.maxY - arrow.minY);  // longer than wide: along the course
  int const centreRow = (arrow.minY + arrow.maxY) / 2, notch = FindArrow(following, blue, 40, centreRow, 440, centreRow + 1).minX;
  EXPECT_GT(notch, arrow.minX + 1);  // the notch is on the west side
  // The GPS screen: the speed gauge's dashes and the sky chart over the upper screen.
  EXPECT_GT(Count(gps, 0x000088), 100);
  EXPECT_EQ(Count(following, 0x000088), 0);
  EXPECT_LT(Matching(following, gps, 0, 60, 480, 300, 0, 0), 0.5);
}

}  // namespace
