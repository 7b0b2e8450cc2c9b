/*
 * Tests first the view's building blocks: the resolution threshold, the button bar, runtime
 * variables, the navigation panel, script and size parsing, and key names. It then tests CMainView
 * on a temporary device with a FakeHost, covering start-up, button and panel layout, ignored
 * commands, long press, zoom and pan input, night colours with remote commands, and size changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.hpp"
#include "app/hud_button_bar.hpp"
#include "app/navigation_panel.hpp"
#include "app/nav_app.hpp"
#include "app/runtime_variables.hpp"
#include "app/script.hpp"
#include "app_fixture.hpp"
#include "platform/clock.hpp"
#include "platform/device_fs.hpp"
#include "platform/window.hpp"

namespace {

using app_testing::AppTest;
using app_testing::FakeHost;

// 360 is still low resolution; the first high width is 361.
TEST(HighResolution, IsStrictlyWiderThan360) {
  struct Case {
    int width;
    bool high;
  };
  for (Case c : {Case{240, false}, Case{360, false}, Case{361, true}, Case{480, true}, Case{800, true}})
    EXPECT_EQ(app::IsHighResolution(c.width), c.high) << c.width;
}

TEST(HudButtonBar, RefusesThe65thAndHitsTheLastVisibleButton) {
  app::HudButtonBar bar;
  // Each zero-sized button at (i, 0) gets index i; the last argument is its command.
  for (int i = 0; i < app::HudButtonBar::kMaxButtons; ++i) ASSERT_EQ(bar.Add(i, 0, 0, 0, "b", i + 1), i);
  // The 65th add fails with -1 and leaves the count at 64.
  EXPECT_EQ(bar.Add(0, 0, 10, 10, "extra", 7), -1);
  EXPECT_EQ(bar.Count(), 64);
  // Without a skin a button is 32 x 32; overlapping buttons give the last one.
  EXPECT_EQ(bar.At(0).width, 32);
  // Buttons 9 to 40 all cover x = 40, since each spans x to x + 31; the one added last, 40, wins.
  EXPECT_EQ(bar.HitTest(40, 10), 40);
  // y = 32 is just below the 32-pixel buttons.
  EXPECT_EQ(bar.HitTest(40, 32), -1);
  bar.Show("b", false);  // the first of that name
  // Only button 0 covers x = 0, and it is hidden.
  EXPECT_EQ(bar.HitTest(0, 0), -1);
  // Buttons 0 and 1 cover x = 1; the hidden 0 is passed over.
  EXPECT_EQ(bar.HitTest(1, 0), 1);
}

TEST(HudButtonBar, FiresOnlyWhenReleasedOverTheSameButton) {
  app::HudButtonBar bar;
  bar.Add(0, 0, 20, 20, "a", 100);
  bar.Add(30, 0, 20, 20, "b", 200);
  struct Case {
    int downX, upX, fired;
  };
  // A release over the pressed button returns its command, a release over another button gives 0,
  // and a press over no button gives -1.
  for (Case c : {Case{5, 6, 100}, Case{5, 35, 0}, Case{35, 49, 200}, Case{25, 5, -1}}) {
    bar.PenDown(c.downX, 5);
    EXPECT_EQ(bar.PenUp(c.upX, 5), c.fired) << c.downX << "->" << c.upX;
  }
}

TEST(RuntimeVariables, RefusesThe257thNameAndIsSharedUntilTheLastHolder) {
  {
    app::RuntimeVariables vars;
    // The 256 names fill the table.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(vars.Set("n" + std::to_string(i), std::to_string(i)));
    EXPECT_FALSE(vars.Set("n256", "x"));
    // Changing an existing name succeeds even when the table is full.
    EXPECT_TRUE(vars.Set("n5", "55"));  // replacing needs no new entry
    app::RuntimeVariables other;
    // A second instance sees the first one's values, so the storage is shared between holders.
    EXPECT_EQ(other.GetInt("n5"), 55);
    EXPECT_EQ(other.Count(), 256u);
    char small[3];
    ASSERT_TRUE(other.Get("n200", small, sizeof small));
    // A 3-byte buffer keeps two characters of "200" and the terminator.
    EXPECT_STREQ(small, "20");  // cut to the buffer
    EXPECT_FALSE(other.Get("missing").has_value());
  }
  // Once the last holder is gone the shared values are dropped, so a new instance starts empty.
  EXPECT_EQ(app::RuntimeVariables::Holders(), 0);
  app::RuntimeVariables fresh;
  EXPECT_EQ(fresh.Count(), 0u);
  fresh.StoreSoftwareInfo();
  EXPECT_EQ(fresh.Get("sw-ver"), "2.91d");
  EXPECT_EQ(fresh.Get("sw-name"), "QuilmarV2|Parvo");
}

TEST(NavigationPanel, RefusesA17thFieldAndDuplicatesAndCutsLongTexts) {
  app::NavigationPanel panel;
  // Sixteen fields fill the panel, and the 17th is refused.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(panel.Add(0, i, 10, 10, "f" + std::to_string(i), 9));
  EXPECT_FALSE(panel.Add(0, 0, 10, 10, "f16", 9));
  app::NavigationPanel other;
  ASSERT_TRUE(other.Add(0, 0, 10, 10, "spd", 9));
  // A second field with the same name is refused even at another position.
  EXPECT_FALSE(other.Add(1, 1, 10, 10, "spd", 9));
  EXPECT_TRUE(other.SetText("spd", std::string(100, 'x')));
  // A 100-character text is stored as its first 63 characters.
  EXPECT_EQ(std::string(other.Find("spd")->text.data()).size(), 63u);
  // Setting the text of a field that was never added fails.
  EXPECT_FALSE(other.SetText("eta", "1"));
}

TEST(Script, ParsesEventsAndNamesTheBadLine) {
  std::vector<app::ScriptEvent> events;
  std::string error;
  // The comment line is skipped, leading spaces are allowed, and a screenshot path keeps its inner
  // space.
  ASSERT_TRUE(app::ParseScript("# demo\npen-down 10 20\n  wait 125\nscreenshot /tmp/a b.png\nkey left\n"
                               "command 32771\ndialog yes\nselect cfgNightColor 2\ndouble-tap 1 2\nquit\n",
                               events, error));
  // Nine events come from the ten lines, since the comment line gives none.
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0].op, app::ScriptOp::PenDown);
  EXPECT_EQ(events[0].b, 20);
  EXPECT_EQ(events[2].text, "/tmp/a b.png");
  EXPECT_EQ(events[5].text, "yes");
  EXPECT_EQ(events[6].a, 2);
  for (char const * bad : {"pen-down 10", "pen-up x 3", "wait -1", "dialog maybe", "fly 1 2", "command", "quit now"}) {
    EXPECT_FALSE(app::ParseScript(std::string("wait 1\n") + bad + "\n", events, error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
  int w = 0, h = 0;
  EXPECT_TRUE(app::ParseSize("800x480", w, h));
  // Checks both values at once: 800 * 10000 + 480.
  EXPECT_EQ(w * 10000 + h, 8000480);
  // Malformed sizes are refused, and so is a width of 100.
  for (char const * bad : {"800", "800x", "x480", "100x480", "800x480x2", "-800x480"})
    EXPECT_FALSE(app::ParseSize(bad, w, h)) << bad;
  // Key names are matched without regard to case.
  EXPECT_EQ(platform::KeyCodeFromName("Left"), platform::vk::kLeft);
  EXPECT_EQ(platform::KeyCodeFromName("F11"), platform::kFullScreenKey);
  EXPECT_EQ(platform::KeyCodeFromName("q"), 0);
}

class MainView : public AppTest {
 protected:
  // Builds a view on the fixture's host; Create must succeed.
  std::unique_ptr<app::CMainView> Make(int w, int h) {
    auto view = std::make_unique<app::CMainView>(&host);
    EXPECT_TRUE(view->Create(w, h));
    return view;
  }
  FakeHost host;
};

TEST_F(MainView, StartsWithTheDefaultHomeAndCreatesTrackAndWaypointDirectories) {
  auto view = Make(240, 320);
  EXPECT_EQ(view->Home(), "/Quilmar K7/");
  EXPECT_TRUE(platform::Device().IsDirectory("/Quilmar K7/trk"));
  EXPECT_TRUE(platform::Device().IsDirectory("/Quilmar K7/wpt"));
  EXPECT_FALSE(view->Started());
  EXPECT_FALSE(host.timer);
  // The timer only starts with the start-up command.
  EXPECT_TRUE(view->OnCommand(app::cmd::kStartUp));
  EXPECT_TRUE(host.timer);
  EXPECT_EQ(view->Runtime().Get("sw-platform"), "wce32");
  EXPECT_EQ(view->Cursor().x, app::CMainView::kStartCursor);
}

TEST_F(MainView, LaysOutButtonsAndPanelForBothResolutions) {
  struct Expect {
    int w, h;
    bool panel;
    char const * name;
    int x, y;
  };
  // High resolution: v = 74 (130 with the panel), d = (H - v - 160) / 3; low: v = 37 (65), b = H - 80.
  Expect const cases[] = {
      {480, 614, false, "plus", 400, 74 + 126},  {480, 614, false, "exit", 16, 74 + 3 * 126},
      {480, 614, true, "minus", 400, 130 + 2 * 108}, {480, 614, false, "hand", 400, 534},
      {240, 300, false, "plus", 200, 37 + 61},   {240, 300, true, "list", 8, 65 + 2 * 51},
      {240, 240, false, "cubes", 8, 37},          {240, 240, false, "exit", 8, 37 + 3 * 51},
      {240, 300, false, "zoom", 200, 260},
  };
  for (Expect const & c : cases) {
    // A fresh host and view per case, so the panel command of one case cannot affect the next.
    FakeHost local;
    app::CMainView view(&local);
    ASSERT_TRUE(view.Create(c.w, c.h));
    if (c.panel) view.OnCommand(app::cmd::kNavigationPanel);
    auto const & b = view.Buttons().At(view.Buttons().Find(c.name));
    EXPECT_EQ(std::make_pair(int{b.x}, int{b.y}), std::make_pair(c.x, c.y)) << c.w << " " << c.name;
  }
  auto view = Make(480, 614);
  EXPECT_TRUE(view->HighResolution());
  EXPECT_EQ(view->Panel().Find("eta")->x, 160);   // tall screen: eta beside spd
  // At 800 x 400, which is wider than tall, the panel moves eta and dist into one row.
  view->OnSize(0, 800, 400);
  EXPECT_EQ(view->Panel().Find("eta")->x, 480);   // wide screen: eta right of the text line
  EXPECT_EQ(view->Panel().Find("dist")->y, 0);
  // The hand button gives way to the zoom button in zoom-button mode.
  EXPECT_TRUE(view->Buttons().At(view->Buttons().Find("hand")).visible);
  // Space switches the zoom-button mode, which hides "hand" and shows "zoom".
  view->KeyDown(platform::vk::kSpace);
  EXPECT_FALSE(view->Buttons().At(view->Buttons().Find("hand")).visible);
  EXPECT_TRUE(view->Buttons().At(view->Buttons().Find("zoom")).visible);
}

TEST_F(MainView, IgnoredCommandsChangeNothing) {
  auto view = Make(240, 320);
  view->Paint();
  // The screen is 240 x 320 pixels of 2 bytes each.
  std::vector<std::uint8_t> const before(view->Screen().Data(), view->Screen().Data() + 240 * 320 * 2);
  auto const centre = view->Projection().Centre();
  double const scale = view->Projection().Scale();
  int const renders = view->RenderCount();
  // These ids are taken as commands but must leave the picture, the map position, the scale, the
  // render count and the host untouched.
  for (int id : {32794, 32795, 32822}) EXPECT_TRUE(view->OnCommand(id)) << id;
  view->Paint();
  EXPECT_EQ(std::vector<std::uint8_t>(view->Screen().Data(), view->Screen().Data() + 240 * 320 * 2), before);
  EXPECT_EQ(view->Projection().Centre(), centre);
  EXPECT_EQ(view->Projection().Scale(), scale);
  EXPECT_EQ(view->RenderCount(), renders);
  EXPECT_EQ(host.invalidations, 0);
  // An id the view does not know returns false.
  EXPECT_FALSE(view->OnCommand(32800));  // not a command of the view
}

TEST_F(MainView, LongPressOpensTheContextMenuAndMovingStartsAPan) {
  auto view = Make(480, 614);
  view->OnCommand(app::cmd::kStartUp);
  struct Case {
    int dx, dy;
    bool menu;
  };
  // A squared movement above 63 pixels cancels the long press.
  for (Case c : {Case{0, 0, true}, Case{7, 3, true}, Case{8, 0, false}, Case{6, 6, false}}) {
    host.menus.clear();
    auto const centre = view->Projection().Centre();
    view->PenDown(240, 300);
    view->PenMove(240 + c.dx, 300 + c.dy);
    // The first tick after the press opens nothing; the menu comes on the second.
    view->OnTimer();
    EXPECT_TRUE(host.menus.empty());
    view->OnTimer();
    EXPECT_EQ(host.menus.size(), c.menu ? 1u : 0u) << c.dx << "," << c.dy;
    EXPECT_EQ(view->PenState(), c.menu ? 0 : 1);
    EXPECT_EQ(view->Projection().Centre() == centre, c.menu);
    view->PenUp(240 + c.dx, 300 + c.dy);
    EXPECT_EQ(view->PenState(), 0);
    // The menu stops the timer, so the flag is set back for the next case.
    host.timer = true;
  }
  // The items whose subsystems exist: zoom in and out, with their language texts.
  view->PenDown(100, 100);
  view->OnTimer();
  view->OnTimer();
  ASSERT_EQ(host.menus.size(), 1u);
  // Only zoom in and zoom out are offered; the second text comes from the Hungarian language file.
  ASSERT_EQ(host.menus[0].size(), 2u);
  EXPECT_EQ(host.menus[0][0].id, app::cmd::kZoomIn);
  EXPECT_EQ(host.menus[0][1].text, platform::FromUtf8("Távolít"));
  EXPECT_FALSE(host.timer);  // stopped while the menu is open
  EXPECT_EQ(std::make_pair(host.menuX, host.menuY), std::make_pair(100, 100));
}

TEST_F(MainView, ButtonsZoomAndKeysPan) {
  auto view = Make(480, 614);
  auto const & plus = view->Buttons().At(view->Buttons().Find("plus"));
  double const scale = view->Projection().Scale();
  view->PenDown(plus.x + 5, plus.y + 5);
  view->PenUp(plus.x + 6, plus.y + 6);
  // Zooming in lowers the scale value.
  EXPECT_LT(view->Projection().Scale(), scale);
  auto const centre = view->Projection().Centre();
  view->KeyDown(platform::vk::kLeft);
  EXPECT_LT(view->Projection().Centre().x, centre.x);
  // Outside zoom-button mode Up pans north, which raises the centre's y.
  view->KeyDown(platform::vk::kUp);  // not in zoom mode: north
  EXPECT_GT(view->Projection().Centre().y, centre.y);
  double const before = view->Projection().Scale();
  view->KeyDown(platform::vk::kSpace);
  view->KeyDown(platform::vk::kUp);  // zoom mode: in
  EXPECT_LT(view->Projection().Scale(), before);
}

TEST_F(MainView, NightColoursAndRemoteCommands) {
  auto view = Make(240, 320);
  view->Paint();
  std::uint32_t const day = view->Screen().PixelAt(120, 160);
  view->RemoteCommand() = "2729J";
  view->OnTimer();
  // The remote command selects palette cfgNightColor + 1 and is cleared once handled.
  EXPECT_EQ(view->NightPalette(), 1);  // "cfgNightColor" 0 + 1
  EXPECT_TRUE(view->RemoteCommand().empty());
  view->Paint();
  EXPECT_NE(view->Screen().PixelAt(120, 160), day);
  view->RemoteCommand() = "2729X";
  view->OnTimer();
  // An unrecognised command is left in place.
  EXPECT_EQ(view->RemoteCommand(), "2729X");  // unrecognised: left for its reader
  EXPECT_EQ(view->NightPalette(), 1);
  view->RemoteCommand().clear();
  // The night command toggles back to the day palette 0.
  view->OnCommand(app::cmd::kNight);
  EXPECT_EQ(view->NightPalette(), 0);
  view->Settings().SetText("cfgNightColor", "3");
  view->ReadOptions();
  view->OnCommand(app::cmd::kNight);
  // After cfgNightColor is set to 3 and the options are reread, night mode uses palette 4.
  EXPECT_EQ(view->NightPalette(), 4);
}

TEST_F(MainView, SizeChangesBelowTheLimitsOrOfOtherTypesAreIgnored) {
  auto view = Make(240, 320);
  struct Case {
    int type, w, h, expectW;
  };
  // Type 1 is ignored, as is a width or height of 100; type 2 at 300 x 400 and type 0 at 320 x 240
  // are taken.
  for (Case c : {Case{1, 400, 400, 240}, Case{0, 100, 400, 240}, Case{0, 400, 100, 240}, Case{2, 300, 400, 300},
                 Case{0, 320, 240, 320}}) {
    view->OnSize(c.type, c.w, c.h);
    EXPECT_EQ(view->Width(), c.expectW) << c.type << " " << c.w << "x" << c.h;
  }
  // While a dialog is open, size changes are ignored, so the width stays at 320.
  view->SetDialogOpen(true);
  view->OnSize(0, 500, 500);
  EXPECT_EQ(view->Width(), 320);
}

}  // namespace
