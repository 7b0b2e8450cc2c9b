/*
 * Provides shared test scaffolding. FakeHost stands in for the view's host: it counts or records
 * each call the view makes and lets a test answer the settings, position and GPS pages through
 * optional callbacks. AppTest gives each test a temporary device holding both language files from
 * the source tree, an empty settings file and a resolved home directory. ReadSource loads those
 * files by a path relative to the source directory, so the tests use the shipped data.
 */
#pragma once
// A device with the shipped language files and a view without a window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_view.hpp"
#include "app/position_dialog.hpp"
#include "app/settings_page.hpp"
#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "platform/codepage.hpp"
#include <functional>
#include "support/temp_device.hpp"

namespace app_testing {

// Invalidations, pages and dialogs are counted, the timer is a flag, and each context menu is kept
// while only the last position is.
class FakeHost final : public app::ViewHost {
 public:
  void Invalidate() override { ++invalidations; }
  void StopTimer() override { timer = false; }
  void StartTimer() override { timer = true; }
  void ShowContextMenu(std::vector<MenuItem> items, int x, int y) override {
    menus.push_back(items);
    menuX = x;
    menuY = y;
  }
  void RunSettingsPage(app::SettingsPage & page) override {
    ++pages;
    if (onPage) onPage(page);
  }
  bool RunPositionDialog(app::PositionDialog & dialog) override {
    ++positionDialogs;
    // Without a callback the dialog reports false.
    return onPosition ? onPosition(dialog) : false;
  }
  void RunGpsSetupPage(gps::GpsSetupPage & page) override {
    ++gpsPages;
    if (onGpsPage) onGpsPage(page);
  }
  void ShowAbout() override {}
  void Exit() override { exited = true; }

  int invalidations = 0;
  bool timer = false;
  std::vector<std::vector<MenuItem>> menus;
  int menuX = 0, menuY = 0;
  int pages = 0;
  bool exited = false;
  // Optional hook that lets a test act on the page while the view waits on it.
  std::function<void(app::SettingsPage &)> onPage;
  int positionDialogs = 0;
  std::function<bool(app::PositionDialog &)> onPosition;
  int gpsPages = 0;
  std::function<void(gps::GpsSetupPage &)> onGpsPage;
};

// A file that cannot be opened yields an empty string, because nothing can be read from its
// stream.
inline std::string ReadSource(std::string const & relative) {
  std::ifstream in(std::filesystem::path(QK7_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AppTest : public testing::Test {
 protected:
  // The language files are converted from UTF-8 to the device code page and written before the
  // device restarts and the home directory is resolved.
  void SetUp() override {
    for (char const * name : {"hu.lang", "en.lang"})
      device.WriteFile(device.HostPath(std::string("Quilmar K7/LANG/") + name),
                       platform::FromUtf8(ReadSource(std::string("data/LANG/") + name)));
    // An empty settings file, so each test starts from default options.
    device.WriteFile(device.HostPath("Quilmar K7/quilmar_k7.ini"), "");
    device.Restart();
    core::ResolveHomeDirectory();
    // The view's GPS receiver never reaches for a real serial port in a test.
    core::SettingsStore().SetText("CommPort", "/nonexistent/qk7-test-gps");
  }
  testing_support::TempDevice device;
};

}  // namespace app_testing
