/*
 * Runs the NMEA parser from two threads and checks that every copy of the fix is whole. A reader
 * thread feeds 3000 generated RMC lines to one parser, storing each line's number in an atomic
 * before parsing it. Meanwhile the main thread keeps copying the fix and calling the parser's
 * other mutators until the reader sets done. Each line encodes one number k in its time, position
 * and speed, so a fix that mixes two lines is caught. The view window's timer message, sent from
 * the parser thread, checks that the fix already holds the whole line being parsed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "gps/nmea_parser.hpp"
#include "support/gps_fakes.hpp"
#include "support/temp_device.hpp"

namespace {

// Line k puts the vehicle k thousandths of a minute north-east of 47/19 degrees at second k of
// the day, at k % 100 knots; a fix is consistent when all three name the same k.
std::string Rmc(int k) {
  char line[128];
  // For k = 1234 this gives time 002034, latitude 4701.2340 and speed 34.0, while the date is
  // fixed. %07.4f pads the minutes to two integer digits, which keeps the point at the index the
  // coordinate parser requires.
  std::snprintf(line, sizeof line, "$GPRMC,%02d%02d%02d,A,47%07.4f,N,019%07.4f,E,%d.0,45.0,010120,,",
                k / 3600, k / 60 % 60, k % 60, k / 1000.0, k / 1000.0, k % 100);
  std::string text = line;
  gps::AppendChecksum(text);
  // The CR LF comes after the checksum, so every line also passes through trimming.
  return text + "\r\n";
}

int LineOf(gps::GpsFix const & fix) {
  // k stays below 86400, so the time of day gives k back.
  return fix.utcTime.hour * 3600 + fix.utcTime.minute * 60 + fix.utcTime.second;
}

bool Consistent(gps::GpsFix const & fix) {
  // Before the first RMC, the position must still be the default one.
  if (!fix.rmcReceived) return fix.position == gps::GeoPosition{};
  int const k = LineOf(fix);
  // k thousandths of a minute is k / 1000 / 60 degrees; speed is compared exactly, as knots times
  // 1.852.
  double const offset = k / 1000.0 / 60;
  return std::fabs(fix.position.latitude - 47 - offset) < 1e-9 &&
         std::fabs(fix.position.longitude - 19 - offset) < 1e-9 &&
         fix.speedKmh == (k % 100) * 1.852;
}

// The view reads the fix while the reader thread waits on the timer message.
struct ReadingView final : gps::ViewWindow {
  gps::NmeaParser * parser = nullptr;
  std::atomic<int> const * parsing = nullptr;
  int messages = 0;
  int wrong = 0;
  void SendTimerMessage(unsigned) override {
    ++messages;
    gps::GpsFix const fix = parser->Fix();
    // The fix must already show the line stored in parsing, so the message comes only after the
    // whole fix is updated.
    if (!Consistent(fix) || LineOf(fix) != parsing->load()) ++wrong;
  }
};

TEST(NmeaParserThread, TheViewSeesWholeFixesWhileTheReaderThreadParses) {
  testing_support::TempDevice device;
  // The device directory exists before logging is switched on below.
  std::filesystem::create_directories(device.HostPath("Quilmar K7"));
  constexpr int kLines = 3000;
  gps::NmeaParser parser;
  testing_support::FakeRecorder recorder;
  std::atomic<int> parsing{0};
  ReadingView view;
  view.parser = &parser;
  view.parsing = &parsing;
  parser.AttachViewWindow(&view);
  parser.SetLogEnabled(true);

  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (int k = 1; k <= kLines; ++k) {
      parsing.store(k);
      parser.ParseLine(Rmc(k));
      // RefreshSeenFlags every fourth line adds a second kind of write on the reader thread.
      if (k % 4 == 0) parser.RefreshSeenFlags();
    }
    done.store(true);
  });

  int snapshots = 0;
  int inconsistent = 0;
  while (!done.load()) {
    gps::GpsFix const fix = parser.Fix();
    if (!Consistent(fix)) ++inconsistent;
    parser.Predict(platform::TickCount());
    // Attaching the recorder on even passes and detaching it on odd ones changes parser state
    // while lines are being parsed.
    parser.AttachTrackRecorder(snapshots % 2 == 0 ? &recorder : nullptr);
    parser.SetPendingLogEvent(gps::LogEvent::Crossroad);
    // Consistent does not check fixType, so this write must not disturb the fields it does check.
    parser.ModifyFix([](gps::GpsFix & f) { f.fixType = '3'; });  // the simulation's writes
    ++snapshots;
  }
  reader.join();

  EXPECT_GT(snapshots, 0);
  EXPECT_EQ(inconsistent, 0);
  // Exactly one timer message per parsed line.
  EXPECT_EQ(view.messages, kLines);
  EXPECT_EQ(view.wrong, 0);
  EXPECT_EQ(LineOf(parser.Fix()), kLines);
  EXPECT_TRUE(Consistent(parser.Fix()));
}

}  // namespace
