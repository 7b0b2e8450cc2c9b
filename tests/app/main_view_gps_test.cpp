// The main view with its GPS receiver: a pseudo-terminal stands in for the receiver, the view's
// reader thread reads it and hands each fix over to the test thread, which plays the interface
// thread (delivering, ticking, painting).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/commands.hpp"
#include "app_fixture.hpp"
#include "draw/color.hpp"
#include "mapview/gps_status_panel.hpp"
#include "support/nmea_lines.hpp"
#include "support/pty_pair.hpp"

namespace app_testing {
namespace {

using namespace std::chrono_literals;
using testing_support::WaitFor;

// A valid fix at 47.5 N 19.05 E, driving east at 50 km/h.
std::string Rmc(int second) { return testing_support::RmcLine(second, "4730.0000,N,01903.0000,E", 27.0, 90.0); }

constexpr mapview::MapPoint kVehicle{static_cast<std::int32_t>(19.05 * 1048576), 47 * 1048576 + 524288};

class MainViewGps : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(pty.Ok());
    core::SettingsStore().SetText("CommPort", pty.SlavePath());
    auto const chart = mapview::MakeDefaultSkyChart();
    device.WriteFile(device.HostPath("Quilmar K7/res/celestial2b.dat"),
                     std::string_view(reinterpret_cast<char const *>(chart.data()), chart.size()));
  }

  // A started view whose receiver opens its port at once (no 14 s wait after construction).
  std::unique_ptr<app::CMainView> Start(int w, int h) {
    auto view = std::make_unique<app::CMainView>(&host);
    EXPECT_TRUE(view->Create(w, h));
    view->OnCommand(app::cmd::kStartUp);
    view->Gps().ReleaseNow();
    EXPECT_TRUE(WaitFor([&] { return view->Gps().Status().portOpen; }, 5s));
    return view;
  }

  // Sends a fix and plays the interface thread until the reader has handed it over.
  bool Fix(app::CMainView & view, int second) {
    if (!pty.Send(Rmc(second))) return false;
    return WaitFor([&] { return view.DeliverGps(); }, 5s);
  }

  // Ticks the view; every eighth tick is a following step.
  static void Ticks(app::CMainView & view, int n) {
    for (int i = 0; i < n; ++i) view.OnTimer();
  }

  testing_support::PtyPair pty;
  FakeHost host;
};

TEST_F(MainViewGps, ThreadHandsOverEachFixAndTheMapFollowsAheadOfTheVehicle) {
  auto view = Start(480, 614);
  EXPECT_EQ(view->Status().text, "LINK");
  view->OnCommand(app::cmd::kFollow);
  int const invalidations = host.invalidations;
  ASSERT_TRUE(Fix(*view, 0));
  ASSERT_TRUE(Fix(*view, 1));
  EXPECT_GT(host.invalidations, invalidations);  // the hand-over redraws
  EXPECT_TRUE(view->Gps().DataValid());
  EXPECT_EQ(view->Status().text, "VALID");
  EXPECT_EQ(view->Status().color, 0xA0FFA0u);

  // Ten predictions at course 90 fill the heading history; the next step centres the map
  // 0.6 * 480 / 2 = 144 pixels east of the vehicle.
  Ticks(*view, 16);
  EXPECT_TRUE(view->FollowingVehicle());
  mapview::SubPixel p = view->ScreenPixel(kVehicle);
  EXPECT_NEAR(p.x, 240 - 144, 2);
  EXPECT_NEAR(p.y, 307, 2);

  // The arrow: white rim, arrow colour inside, at the vehicle, pointing east.
  view->Paint();
  auto at = [&](int x, int y) { return view->Screen().Row16(y)[x]; };
  EXPECT_EQ(at(p.x + 3, p.y), draw::Rgb565(0x0000FF));
  EXPECT_EQ(at(p.x + 15, p.y), draw::Rgb565(0xFFFFFF));
  EXPECT_NE(at(p.x - 12, p.y), draw::Rgb565(0xFFFFFF));  // nothing behind the notch

  // Zooming while following keeps the vehicle where it is on the screen.
  double const scale = view->Projection().Scale();
  view->OnCommand(app::cmd::kZoomIn);
  EXPECT_NE(view->Projection().Scale(), scale);
  p = view->ScreenPixel(kVehicle);
  EXPECT_NEAR(p.x, 240 - 144, 2);
  EXPECT_NEAR(p.y, 307, 2);

  // With rotation the heading points up: the vehicle sits below the centre.
  view->OnCommand(app::cmd::kRotate);
  ASSERT_TRUE(Fix(*view, 2));
  Ticks(*view, 8);
  EXPECT_TRUE(view->Projection().RotationOn());
  EXPECT_EQ(view->Projection().RotationIndex(), 2700);
  p = view->ScreenPixel(kVehicle);
  EXPECT_NEAR(p.x, 240, 2);
  EXPECT_NEAR(p.y, 307 + 144, 2);
}

TEST_F(MainViewGps, ThreadFixesDoNotMoveTheMapForFiveSecondsAfterAPanUnlessDoubleTapped) {
  auto view = Start(240, 320);
  view->OnCommand(app::cmd::kFollow);
  ASSERT_TRUE(Fix(*view, 0));
  ASSERT_TRUE(Fix(*view, 1));
  Ticks(*view, 16);
  mapview::MapPoint const followed = view->Projection().Centre();

  // A drag by the user: the next fixes and following steps leave the map where it was put.
  view->PenDown(120, 200);
  view->PenMove(150, 200);
  view->PenMove(180, 200);
  view->PenUp(180, 200);
  mapview::MapPoint const dragged = view->Projection().Centre();
  EXPECT_NE(dragged, followed);
  ASSERT_TRUE(Fix(*view, 2));
  Ticks(*view, 8);
  EXPECT_EQ(view->Projection().Centre(), dragged);
  // The hand button shows while following is held.
  EXPECT_TRUE(view->Buttons().At(view->Buttons().Find("hand")).visible);

  // A double tap within the five seconds resumes following at once.
  view->DoubleTap(120, 160);
  EXPECT_EQ(view->LastInteraction(), 0u);
  Ticks(*view, 8);
  EXPECT_EQ(view->Projection().Centre(), followed);
  EXPECT_FALSE(view->Buttons().At(view->Buttons().Find("hand")).visible);
}

TEST_F(MainViewGps, ThreadRemoteLettersRunOnTheTickAndUnknownOnesStay) {
  auto view = Start(240, 320);
  auto letter = [&] { return view->Gps().Parser().Fix().remoteCommand; };
  double const scale = view->Projection().Scale();
  ASSERT_TRUE(pty.Send("$QMREM,731,A\r\n"));
  ASSERT_TRUE(WaitFor([&] { return letter() == 'A'; }, 5s));
  view->OnTimer();
  EXPECT_LT(view->Projection().Scale(), scale);  // zoomed in
  EXPECT_EQ(letter(), '\0');

  ASSERT_TRUE(pty.Send("$QMREM,731,Z\r\n"));
  ASSERT_TRUE(WaitFor([&] { return letter() == 'Z'; }, 5s));
  mapview::MapPoint const centre = view->Projection().Centre();
  double const zoomed = view->Projection().Scale();
  view->OnTimer();
  EXPECT_EQ(letter(), 'Z');
  EXPECT_EQ(view->Projection().Centre(), centre);
  EXPECT_EQ(view->Projection().Scale(), zoomed);

  // A wrong access code is no command.
  ASSERT_TRUE(pty.Send("$QMREM,111,6\r\n$QMREM,731,6\r\n"));
  ASSERT_TRUE(WaitFor([&] { return letter() == '6'; }, 5s));
  view->OnTimer();
  EXPECT_GT(view->Projection().Centre().x, centre.x);  // panned east once
  EXPECT_EQ(letter(), '\0');
}

TEST_F(MainViewGps, ThreadWaitingOnTheViewIsReleasedWhenTheViewCloses) {
  auto view = Start(240, 320);
  ASSERT_TRUE(pty.Send(Rmc(0)));
  // The reader now waits for the interface thread, which never delivers.
  ASSERT_TRUE(WaitFor([&] { return view->Gps().Status().stepCode == gps::step::kParsing; }, 5s));
  auto const start = std::chrono::steady_clock::now();
  view.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST_F(MainViewGps, GpsCommandsToggleTheirStateAndTheSettings) {
  auto view = std::make_unique<app::CMainView>(&host);
  ASSERT_TRUE(view->Create(480, 614));
  core::SettingsStore settings;

  EXPECT_TRUE(view->GpsEnabled());
  view->OnCommand(app::cmd::kGpsEnable);
  EXPECT_FALSE(view->GpsEnabled());
  EXPECT_FALSE(view->Gps().Status().enabled);
  EXPECT_EQ(settings.GetText("GPSEnabled"), "0");
  EXPECT_FALSE(view->IsCommandChecked(app::cmd::kGpsEnable));
  view->OnCommand(app::cmd::kGpsEnable);
  EXPECT_EQ(settings.GetText("GPSEnabled"), "1");
  EXPECT_TRUE(view->Gps().Status().enabled);

  // Rotation switches following on; following alone does not rotate.
  view->OnCommand(app::cmd::kRotate);
  EXPECT_TRUE(view->Rotation());
  EXPECT_TRUE(view->Following());
  view->OnCommand(app::cmd::kRotate);
  EXPECT_FALSE(view->Rotation());
  EXPECT_TRUE(view->Following());
  view->OnCommand(app::cmd::kSmoothMove);
  EXPECT_TRUE(view->IsCommandChecked(app::cmd::kSmoothMove));

  // The GPS screen switches the compass off and draws the sky chart over the map.
  view->OnCommand(app::cmd::kCompass);
  view->Paint();
  std::vector<std::uint16_t> const map(view->Screen().Row16(0), view->Screen().Row16(0) + 480 * 614);
  view->OnCommand(app::cmd::kGpsScreen);
  EXPECT_TRUE(view->GpsScreenShown());
  EXPECT_FALSE(view->IsCommandChecked(app::cmd::kCompass));
  view->Paint();
  int changed = 0;
  for (int y = 0; y < 384; ++y)
    for (int x = 0; x < 480; ++x) changed += view->Screen().Row16(y)[x] != map[static_cast<std::size_t>(y) * 480 + x];
  EXPECT_GT(changed, 480 * 384 / 2);  // the doubled 240 x 192 chart covers the upper screen

  // The setup page runs modally with the dialog flag set; a port typed there is stored.
  bool dialogFlag = false;
  host.onGpsPage = [&](gps::GpsSetupPage & page) {
    dialogFlag = true;
    page.EnterPort("gpsd://localhost");
  };
  EXPECT_TRUE(view->OnCommand(app::cmd::kGpsSetup));
  EXPECT_EQ(host.gpsPages, 1);
  EXPECT_TRUE(dialogFlag);
  EXPECT_EQ(settings.GetText("CommPort"), "gpsd://localhost");
  EXPECT_EQ(view->Gps().Status().portName, "gpsd://localhost");
}

TEST_F(MainViewGps, TheArrowTakesHeadingsOfAnyNumberOfTurns) {
  auto view = std::make_unique<app::CMainView>(&host);
  ASSERT_TRUE(view->Create(240, 320));
  mapview::MapPoint const centre = view->Projection().Centre();
  auto paintWithHeading = [&](double degrees) {
    view->Gps().Parser().ModifyFix([&](gps::GpsFix & f) {
      f.status = 'A';
      f.predictedPosition = {centre.x, centre.y};
      f.predictedHeadingDeg = degrees;
    });
    view->Paint();
    return std::vector<std::uint16_t>(view->Screen().Row16(0), view->Screen().Row16(0) + 240 * 320);
  };
  auto const east = paintWithHeading(90);
  EXPECT_EQ(paintWithHeading(450), east);
  EXPECT_EQ(paintWithHeading(-270), east);
  EXPECT_NE(paintWithHeading(0), east);
  // An extrapolation many turns away is the same direction (1e12 = 2777777777 turns + 280
  // degrees), and nothing overflows; no number at all points north.
  EXPECT_EQ(paintWithHeading(1e12), paintWithHeading(280));
  EXPECT_EQ(paintWithHeading(std::nan("")), paintWithHeading(0));
}

}  // namespace
}  // namespace app_testing
