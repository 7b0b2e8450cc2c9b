// The reader loop run on the test's thread against scripted ports and a clock it drives, so
// that the timeline of a silent receiver (2 s, 16 s, 14 s) runs in milliseconds.
#include <gtest/gtest.h>

#include <optional>

#include "core/settings_store.hpp"
#include "gps/gps_receiver.hpp"
#include "platform/file.hpp"
#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "support/fake_byte_source.hpp"
#include "support/nmea_lines.hpp"
#include "support/temp_device.hpp"

namespace {

using gps::CGpsReceiver;
using gps::ReceiverState;
using platform::ByteSource;
using platform::RegistryRoot;
using testing_support::FakePortLog;
using testing_support::SteppedClock;
using testing_support::TempDevice;

// Starting tick; kept above zero because the watchers below use 0 for "not yet seen".
constexpr std::uint32_t kStart = 100000;

// 4730.0000 is 47° 30', the latitude 47.5 the tests read back.
std::string Rmc(int second) { return testing_support::RmcLine(second, "4730.0000,N,01900.0000,E"); }

class GpsReceiverTest : public ::testing::Test {
protected:
  // The opener shares `port` and `clock`, so a test may swap in a new port log before calling
  // Make.
  void Make() { rx = std::make_unique<CGpsReceiver>(testing_support::FakeOpener(port, clock)); }
  // Runs the thread body here until the clock reaches `endTick`; `watch` looks at every step.
  void RunUntil(std::uint32_t endTick, std::function<void(std::uint32_t)> watch = {}) {
    // The clock calls this on each step the thread body makes it take; a stop asked for here is
    // what ends ThreadMain, which runs on this thread.
    clock.onAdvance = [&](std::uint32_t now) {
      if (watch) watch(now);
      if (now >= endTick) rx->RequestStop();
    };
    rx->ThreadMain();
    // Cleared because the callback holds references to this call's endTick and watch.
    clock.onAdvance = nullptr;
  }
  // The fake port hands these bytes to the reader once the clock reaches `tick`.
  void Script(std::uint32_t tick, std::string bytes) { port->script.push_back({tick, std::move(bytes)}); }

  TempDevice device;
  SteppedClock clock{kStart};
  // Declared after `clock`, so the clock exists before it is installed and is still there when the
  // scope ends.
  platform::ScopedClock clockScope{clock};
  std::shared_ptr<FakePortLog> port = std::make_shared<FakePortLog>();
  std::unique_ptr<CGpsReceiver> rx;
};

TEST_F(GpsReceiverTest, SettingsGiveThePortAndSpeedAndMissingOnesAreWritten) {
  struct Case {
    std::optional<std::string> port, speed, startup;
    std::string wantPort;
    std::int32_t wantBaud;
    bool wantOpen;
  };
  Case const cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "COM1:", 4800, true},
      {"/dev/ttyACM0", "9600", "1", "/dev/ttyACM0", 9600, true},
      {"BTC1:", "38400", "0", "", 0, false},
  };
  for (Case const & c : cases) {
    // Each case starts with its own device, port log and clock.
    TempDevice fresh;
    port = std::make_shared<FakePortLog>();
    clock.Reset(kStart);
    core::SettingsStore settings;
    if (c.port) settings.SetText("CommPort", *c.port);
    if (c.speed) settings.SetText("CommSpeed", *c.speed);
    if (c.startup) settings.SetText("GPSStartup", *c.startup);
    Make();
    rx->ReleaseNow();
    RunUntil(kStart + 3000);
    // Missing settings are written back with their defaults; GPSStartup ends up in GPSEnabled, and
    // "0" there means the port is never opened.
    EXPECT_EQ(settings.GetText("CommPort"), c.port.value_or("COM1:"));
    EXPECT_EQ(settings.GetText("CommSpeed"), c.speed.value_or("4800"));
    EXPECT_EQ(settings.GetText("GPSEnabled"), c.startup.value_or("1"));
    ASSERT_EQ(port->opened.size(), c.wantOpen ? 1u : 0u) << c.wantPort;
    if (c.wantOpen) {
      EXPECT_EQ(port->opened[0], c.wantPort);
      EXPECT_EQ(port->bauds, std::vector<std::int32_t>{c.wantBaud});
      EXPECT_EQ(rx->Status().appliedSpeed, c.wantBaud);
    }
    EXPECT_EQ(rx->State(), ReceiverState::Shutdown);
    // Destroyed inside the iteration, before this case's device goes away.
    rx.reset();
  }
}

TEST_F(GpsReceiverTest, BuiltInReceiverOverridesPortAndSpeedForThisRunOnly) {
  auto & reg = platform::GetRegistry();
  // Active driver 07 is a mouse and is passed over; entry 12, whose key path ends in GPS, supplies
  // COM4:, which is opened at 57600.
  reg.WriteString(RegistryRoot::LocalMachine, "Drivers\\Active\\07", "Key", u"Drivers\\USB\\Mouse");
  reg.WriteString(RegistryRoot::LocalMachine, "Drivers\\Active\\07", "Name", u"COM7:");
  reg.WriteString(RegistryRoot::LocalMachine, "Drivers\\Active\\12", "Key",
                  u"Drivers\\OptPack\\0100\\GPS");
  reg.WriteString(RegistryRoot::LocalMachine, "Drivers\\Active\\12", "Name", u"COM4:");
  Make();
  rx->ReleaseNow();
  RunUntil(kStart + 2000);
  EXPECT_EQ(port->opened, std::vector<std::string>{"COM4:"});
  EXPECT_EQ(port->bauds, std::vector<std::int32_t>{57600});
  // The stored settings keep their defaults: the override lasts for this run only.
  EXPECT_EQ(core::SettingsStore().GetText("CommPort"), "COM1:");
  EXPECT_EQ(core::SettingsStore().GetText("CommSpeed"), "4800");
}

TEST_F(GpsReceiverTest, BluetoothBrowserIsOffDuringTheOpenAndRestoredEvenWhenItFails) {
  constexpr std::string_view k5 = "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0005";
  constexpr std::string_view k6 = "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0006";
  constexpr std::string_view k8 = "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0008";
  auto & reg = platform::GetRegistry();
  reg.WriteDword(RegistryRoot::LocalMachine, k5, "BtBrowserEnabled", 7);
  // Both existing keys read 0 while the port opens; afterwards k5 gets back its 7, and k6, which
  // had no value, is left at 1.
  reg.CreateKey(RegistryRoot::LocalMachine, k6);  // key without the value
  std::vector<std::uint32_t> during;
  port->onOpen = [&] {
    for (auto key : {k5, k6})
      during.push_back(reg.ReadDword(RegistryRoot::LocalMachine, key, "BtBrowserEnabled").value_or(99));
  };
  // The open fails, yet the values are still restored, and the error number is appended to
  // REGLOG.TXT with CRLF.
  port->openError = 2;  // ENOENT
  Make();
  rx->ReleaseNow();
  RunUntil(kStart + 1000);
  EXPECT_EQ(during, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(reg.ReadDword(RegistryRoot::LocalMachine, k5, "BtBrowserEnabled"), 7u);
  EXPECT_EQ(reg.ReadDword(RegistryRoot::LocalMachine, k6, "BtBrowserEnabled"), 1u);
  EXPECT_FALSE(reg.KeyExists(RegistryRoot::LocalMachine, k8));  // keys are never created
  EXPECT_EQ(device.ReadFile(device.HostPath("REGLOG.TXT")), "2\r\n");
}

TEST_F(GpsReceiverTest, LinesFlowIntoTheFixAndAstralIsAnswered) {
  // Lines arrive 100 ms apart: the ASTRAL query, an RMC, a GGA with altitude 123.4 m, and a line
  // with a wrong checksum that must change nothing.
  Script(kStart + 100, "ASTRAL\r\n");
  Script(kStart + 200, Rmc(1));
  Script(kStart + 300, testing_support::NmeaLine("GPGGA,120001,4730.0000,N,01900.0000,E,1,07,1.0,123.4,M,,,,") );
  Script(kStart + 400, "$GPRMC,bad checksum*00\r\n");
  Make();
  rx->ReleaseNow();
  RunUntil(kStart + 1500);
  // The reply is the query line followed by an empty line.
  EXPECT_EQ(port->written, "ASTRAL\r\n\r\n");
  gps::GpsFix const fix = rx->Parser().Fix();
  EXPECT_EQ(fix.status, 'A');
  EXPECT_DOUBLE_EQ(fix.position.latitude, 47.5);
  EXPECT_DOUBLE_EQ(fix.altitudeM, 123.4);
  EXPECT_TRUE(rx->DataValid() || rx->State() == ReceiverState::Shutdown);
}

TEST_F(GpsReceiverTest, LinesAreCutAt255Characters) {
  // A valid sentence padded past the buffer: cut, so its checksum is lost and it is dropped;
  // the remainder starts the next line, which fails as well; the RMC after it still parses.
  std::string longLine = Rmc(1);
  // 300 spaces before the first empty field push the line past the 255-character limit.
  longLine.insert(longLine.find(",,"), 300, ' ');
  Script(kStart + 100, longLine);
  Script(kStart + 200, Rmc(2));
  Make();
  rx->ReleaseNow();
  int accepted = 0;
  bool wasValid = false;
  RunUntil(kStart + 1200, [&](std::uint32_t) {
    // Counts rising edges of DataValid, so exactly one means only the second RMC was accepted.
    if (rx->DataValid() && !wasValid) ++accepted;
    wasValid = rx->DataValid();
  });
  EXPECT_EQ(rx->Parser().Fix().utcTime.second, 2);
  EXPECT_EQ(accepted, 1);
}

TEST_F(GpsReceiverTest, SilentReceiverGoesInvalidAfter2sIsClosedAfter16sAndReopened2sLater) {
  // RMC lines at +100 ms and then every second, the last at +4100.
  for (int i = 0; i < 5; ++i) Script(kStart + 100 + 1000 * i, Rmc(i));
  std::uint32_t const lastLine = kStart + 4100;
  Make();
  rx->ReleaseNow();
  std::uint32_t invalidAt = 0, closedAt = 0, reopenAt = 0, receivingAt = 0;
  ReceiverState stateDuringReopen = ReceiverState::Idle;
  port->onOpen = [&] {
    // Records the state the second open sees.
    if (closedAt) stateDuringReopen = rx->State();
  };
  RunUntil(kStart + 30000, [&](std::uint32_t now) {
    auto const s = rx->Status();
    // Each stage is stamped once, in order: data invalid, port closed, second open attempt,
    // receiving again.
    if (now > lastLine && !s.dataValid && !invalidAt) invalidAt = now;
    if (invalidAt && !s.portOpen && !closedAt) closedAt = now;
    if (closedAt && port->openAttempts == 2 && !reopenAt) reopenAt = now;
    if (reopenAt && s.portOpen && s.state == ReceiverState::Receiving && !receivingAt) receivingAt = now;
  });
  // The windows allow for the clock's steps: invalid 2–3.1 s after the last line, closed 16–17.1 s
  // after it, reopened 2–2.6 s after closing.
  EXPECT_GT(invalidAt - lastLine, 2000u);
  EXPECT_LE(invalidAt - lastLine, 3100u);
  EXPECT_GT(closedAt - lastLine, 16000u);
  EXPECT_LE(closedAt - lastLine, 17100u);
  EXPECT_GE(reopenAt - closedAt, 2000u);
  EXPECT_LE(reopenAt - closedAt, 2600u);
  EXPECT_EQ(stateDuringReopen, ReceiverState::PortSetup);
  EXPECT_GT(receivingAt, 0u);
  EXPECT_EQ(port->opened.size(), 2u);
}

TEST_F(GpsReceiverTest, NoPortWhileSuspendedThenAtOnceOrByThe14sRule) {
  struct Case {
    std::uint32_t releaseAfterMs;  // since construction
    std::uint32_t wantOpenAfterMs;
  };
  // Released at 20 s, the port opens at once; released at 3 s, it still waits for the 14 s mark.
  for (Case c : {Case{20000, 20000}, Case{3000, 14000}}) {
    TempDevice fresh;
    port = std::make_shared<FakePortLog>();
    // A clock of its own, installed for this case only, over the fixture's one.
    SteppedClock local{kStart};
    platform::ScopedClock scope(local);
    rx = std::make_unique<CGpsReceiver>(testing_support::FakeOpener(port, local));
    std::uint32_t openedAt = 0;
    local.onAdvance = [&](std::uint32_t now) {
      // Release is called on every step from then on.
      if (now >= kStart + c.releaseAfterMs) rx->Release();
      if (!openedAt && !port->opened.empty()) openedAt = now;
      if (now >= kStart + 25000) rx->RequestStop();
    };
    rx->ThreadMain();
    ASSERT_GT(openedAt, 0u) << c.releaseAfterMs;
    EXPECT_GE(openedAt - kStart, c.wantOpenAfterMs);
    EXPECT_LE(openedAt - kStart, c.wantOpenAfterMs + 600);
    rx.reset();
  }
}

TEST_F(GpsReceiverTest, FailedOpensAreLoggedAndRetriedEvery14s) {
  port->openError = 13;  // EACCES
  Make();
  rx->ReleaseNow();
  RunUntil(kStart + 45000);
  EXPECT_EQ(port->openAttempts, 4);  // 0, ~14, ~28, ~42 s
  EXPECT_EQ(rx->State(), ReceiverState::Shutdown);
  // Each failed open appends its error number and CRLF.
  EXPECT_EQ(device.ReadFile(device.HostPath("REGLOG.TXT")), "13\r\n13\r\n13\r\n13\r\n");
}

TEST_F(GpsReceiverTest, PortParameterFailuresCloseThePortWithTheirMessage) {
  struct Case {
    ByteSource::ParameterResult result;
    std::string log;
  };
  for (Case const & c : {Case{ByteSource::ParameterResult::CannotGet, "$ERR: Can not get DCB\r\n"},
                         Case{ByteSource::ParameterResult::CannotSet, "$ERR: Can not set DCB\r\n"}}) {
    TempDevice fresh;
    port = std::make_shared<FakePortLog>();
    clock.Reset(kStart);
    // The open itself succeeds; the line-parameter step then fails with this result.
    port->parameterResult = c.result;
    Make();
    rx->ReleaseNow();
    ReceiverState stateAfterOpen = ReceiverState::Idle;
    bool openSeen = false;
    // The open at thread start is followed by the loop's start (Receiving); the retry 14 s
    // later shows the state the failure leaves.
    RunUntil(kStart + 15000, [&](std::uint32_t) {
      if (!openSeen && port->openAttempts == 2) {
        openSeen = true;
        stateAfterOpen = rx->State();
        EXPECT_FALSE(rx->Status().portOpen);
      }
    });
    EXPECT_EQ(stateAfterOpen, ReceiverState::Error);
    // One message per open: the first at thread start, the second from the retry at 14 s.
    EXPECT_EQ(fresh.ReadFile(fresh.HostPath("GPSLOG.TXT")), c.log + c.log);
    // No rate is recorded when the parameters were not applied.
    EXPECT_EQ(rx->Status().appliedSpeed, 0);
    rx.reset();
  }
}

TEST_F(GpsReceiverTest, SpeedAndPortRequestsAreApplied) {
  Make();
  rx->ReleaseNow();
  RunUntil(kStart + 6000, [&](std::uint32_t now) {
    if (now == kStart + 1000) rx->RequestSpeed("19200");
    if (now == kStart + 2000) rx->RequestSpeed("0");  // "n/a": nothing to apply
    if (now == kStart + 3000) rx->RequestPort("gpsd://localhost");
  });
  // Three rates: 4800 at the first open, 19200 from the request, and 0 when the port moves to the
  // gpsd source with the stored "0"; the "0" request itself applies nothing.
  EXPECT_EQ(port->bauds, (std::vector<std::int32_t>{4800, 19200, 0}));
  EXPECT_EQ(port->opened, (std::vector<std::string>{"COM1:", "gpsd://localhost"}));
  auto const s = rx->Status();
  EXPECT_EQ(s.speedText, "0");
  EXPECT_EQ(s.portName, "gpsd://localhost");
}

TEST_F(GpsReceiverTest, ReadFailureClosesThePortAndCountsIt) {
  Make();
  rx->ReleaseNow();
  std::uint32_t failedAt = 0, reopenedAt = 0;
  RunUntil(kStart + 20000, [&](std::uint32_t now) {
    // Reads fail from 2 s until the first counted error, then work again so the reopen can
    // succeed.
    if (now == kStart + 2000) port->failReads = true;
    if (!failedAt && rx->Status().readErrors == 1) {
      failedAt = now;
      port->failReads = false;
    }
    if (!reopenedAt && port->opened.size() == 2) reopenedAt = now;
  });
  EXPECT_GT(failedAt, 0u);
  EXPECT_EQ(rx->Status().readErrors, 1);
  // The last good tick is the first open's: the reopen comes 14 s after it.
  EXPECT_GE(reopenedAt - kStart, 14000u);
  EXPECT_LE(reopenedAt - kStart, 14600u);
}

TEST_F(GpsReceiverTest, SwitchedOffReceptionClosesThePortAndGoesIdle) {
  Make();
  rx->ReleaseNow();
  bool sawIdleClosed = false;
  RunUntil(kStart + 5000, [&](std::uint32_t now) {
    // Asked again on every step from 1.5 s; by 3 s the receiver must be idle with the port closed.
    if (now >= kStart + 1500) rx->SetEnabled(false);
    auto const s = rx->Status();
    if (now >= kStart + 3000 && s.state == ReceiverState::Idle && !s.portOpen) sawIdleClosed = true;
  });
  EXPECT_TRUE(sawIdleClosed);
}

TEST_F(GpsReceiverTest, ThreadStartFailureIsShown) {
  platform::MessageBoxCapture boxes;
  Make();
  // A starter that returns false stands for a thread that could not be created.
  EXPECT_FALSE(rx->StartThread([](std::function<void()>, std::thread &) { return false; }));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Can not start GPS thread");
  EXPECT_EQ(boxes.Boxes()[0].caption, "Error:");
}

}  // namespace

#include "gps/gps_setup_page.hpp"

namespace {

TEST_F(GpsReceiverTest, SetupPageChoicesAndItsStatusFields) {
  Script(kStart + 100, Rmc(7));
  Make();
  core::SettingsStore settings;
  gps::GpsSetupPage page(*rx, settings);
  // Both check boxes start ticked; SetSnapToRoad changes only its own box.
  EXPECT_TRUE(page.GpsEnabledBox());
  EXPECT_TRUE(page.SnapToRoadBox());
  page.SetSnapToRoad(false);
  EXPECT_FALSE(page.SnapToRoadBox());
  rx->ReleaseNow();
  gps::GpsSetupPage::Status seen;
  RunUntil(kStart + 5000, [&](std::uint32_t now) {
    // Refreshed at 500 ms, after the RMC at 100 ms: only the RMC slot (3) is filled, the others
    // show "...".
    if (now == kStart + 500) seen = page.Refresh();
    // List indices used: speed 2 is 4800, 3 is 9600, 7 is "n/a"; port 0 is COM1:, 10 is BTC1:, 11
    // is "n/a".
    if (now == kStart + 1000) page.ChooseSpeed(3);   // "9600"
    if (now == kStart + 2000) page.ChoosePort(10);   // "BTC1:"
    if (now == kStart + 3000) page.ChoosePort(11);   // "n/a": nothing changes
    if (now == kStart + 3500) page.ChooseSpeed(7);   // "n/a": "0", no request
  });
  EXPECT_EQ(seen.validity, "Valid");
  EXPECT_EQ(seen.sentences[3], "$GPRMC");
  EXPECT_EQ(seen.sentences[0], "...");
  EXPECT_EQ(seen.utc, "2020-01-01, 12:00:07");
  EXPECT_EQ(seen.portIndex, 0u);   // COM1:
  EXPECT_EQ(seen.speedIndex, 2u);  // 4800
  EXPECT_EQ(seen.stateName, "Receiving");
  EXPECT_EQ(port->opened, (std::vector<std::string>{"COM1:", "BTC1:"}));
  // The reopen on BTC1: takes the chosen 9600; "n/a" applies nothing.
  EXPECT_EQ(port->bauds, (std::vector<std::int32_t>{4800, 9600, 9600}));
  EXPECT_EQ(settings.GetText("CommPort"), "BTC1:");
  // The "n/a" speed is stored as "0" without any request being made.
  EXPECT_EQ(settings.GetText("CommSpeed"), "0");
  auto const after = page.Refresh();
  EXPECT_EQ(after.portIndex, 10u);
  EXPECT_EQ(after.speedIndex, 3u);  // the list follows the applied rate
  EXPECT_EQ(after.validity, "Invalid");
  EXPECT_EQ(after.stateName, "Shutdown");
}

}  // namespace
