/*
 * Feeds NMEA lines to gps::NmeaParser through the same verify-then-parse path the reader thread
 * uses. Each test then checks the GpsFix snapshot, the fake track recorder's points, the fake
 * view's message count, the captured message boxes and the error file on a temporary device. A
 * manual clock installed by ScopedClock fixes every tick value, so tests advance it explicitly to
 * cross the 5 s windows for seen flags, the VTG course hold and receiver error estimates. Two
 * tests without the fixture check the raw data log's session markers and its 900-byte buffering
 * against the written file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gps/nmea_parser.hpp"
#include "platform/message_box.hpp"
#include "support/gps_fakes.hpp"
#include "support/temp_device.hpp"

namespace {

using gps::GpsFix;
using gps::Sentence;
using testing_support::FakeRecorder;
using testing_support::FakeView;
using testing_support::TempDevice;

// Kilometres per hour in one knot; expected speeds taken from RMC and VTG knot fields are written
// as knots times this.
constexpr double kKnots = 1.852;

// Every test gets a fresh device, clock, message box capture, fakes and parser, and the
// constructor attaches the parser to both fakes.
class NmeaParserTest : public testing::Test {
protected:
  NmeaParserTest() { Attach(parser); }
  void Attach(gps::NmeaParser & p) {
    p.AttachTrackRecorder(&recorder);
    p.AttachViewWindow(&view);
  }
  // As the reader thread hands a line over: checksum first (appended unless `sum` is false),
  // then the parser.
  static bool Feed(gps::NmeaParser & p, std::string body, bool sum = true) {
    // AppendChecksum changes body in place, and body is a by-value copy. With sum false the bare
    // line reaches VerifyChecksum, which the QMREM and GP/LC GLL cases still pass.
    if (sum) gps::AppendChecksum(body);
    body += "\r\n";
    // Short-circuit: a line that fails the checksum never reaches ParseLine, so false can come
    // from either step.
    return gps::VerifyChecksum(body) && p.ParseLine(body);
  }
  bool Feed(std::string body, bool sum = true) { return Feed(parser, std::move(body), sum); }
  // QM_ERROR.TXT at the device root collects the parser's error reports; tests compare its whole
  // text.
  std::string ErrorFile() const { return device.ReadFile(device.HostPath("QM_ERROR.TXT")); }

  TempDevice device;
  platform::ManualClock clock{600000, 946684800000};  // 2000-01-01 00:00:00 UTC
  // Declared after clock, so it is destroyed before the clock it installed.
  platform::ScopedClock scope{clock};
  platform::MessageBoxCapture boxes;
  FakeRecorder recorder;
  FakeView view;
  // Declared last, so the manual clock is already installed when the parser is built; that is why
  // the start date below is 2000-01-01.
  gps::NmeaParser parser;
};

// With no input, the fix holds the built-in position 47.5, 19.0 and the clock's date. Lines of an
// unhandled type, or with no comma after the address, are refused.
TEST_F(NmeaParserTest, StartsAtTheDefaultPositionWithTheDeviceTime) {
  GpsFix const fix = parser.Fix();
  EXPECT_EQ(fix.position, (gps::GeoPosition{47.5, 19.0}));
  EXPECT_EQ(fix.previousPosition, fix.position);
  EXPECT_EQ(fix.utcTime.year, 2000);
  EXPECT_EQ(fix.utcTime.month, 1);
  EXPECT_EQ(fix.utcTime.day, 1);
  EXPECT_FALSE(fix.rmcReceived);
  EXPECT_FALSE(Feed("$GPXXX,1,2"));
  EXPECT_FALSE(Feed("$GPRMC"));  // no comma after the address
}

// Tick starts at 600000. An RMC with status V still moves the position and sets fixTick, but it
// adds no track point. The view gets one message per RMC.
TEST_F(NmeaParserTest, RmcMovesThePositionWhateverTheStatusButFeedsTheTrackOnlyWhenValid) {
  ASSERT_TRUE(Feed("$GPRMC,225308,V,4527.458,S,16709.165,E,000.0,094.5,060601,024.1,E"));
  GpsFix fix = parser.Fix();
  // ddmm.mmm with S: 45 + 27.458/60 = 45.4576 degrees, negated.
  EXPECT_EQ(fix.position, (gps::GeoPosition{-(45 + 27.458 / 60), 167 + 9.165 / 60}));
  EXPECT_EQ(fix.previousPosition, (gps::GeoPosition{47.5, 19.0}));
  EXPECT_EQ(fix.fixTick, 600000u);
  EXPECT_EQ(fix.status, 'V');
  EXPECT_TRUE(recorder.points.empty());
  EXPECT_EQ(view.messages, 1);
  EXPECT_EQ(view.lastTimerId, 1u);

  // Once an RMC has been seen, GGA does not move the position; its 14.7 m altitude rides on the
  // next valid RMC point as 147 decimetres.
  ASSERT_TRUE(Feed("$GPGGA,225309,4527.500,S,16709.200,E,1,05,2.1,14.7,M,1.1,M,,"));
  clock.Advance(std::chrono::milliseconds(1000));
  // One second later, at tick 601000, status A records a point, and previousFixTick becomes
  // 600000.
  ASSERT_TRUE(Feed("$GPRMC,225310,A,4527.470,S,16709.170,E,010.0,094.5,070601,024.1,E"));
  fix = parser.Fix();
  gps::GeoPosition const second{-(45 + 27.470 / 60), 167 + 9.170 / 60};
  EXPECT_EQ(fix.position, second) << "GGA after the first RMC does not move the position";
  EXPECT_EQ(fix.previousFixTick, 600000u);
  EXPECT_EQ(fix.fixTick, 601000u);
  EXPECT_EQ(fix.timeText.View(), "225310");
  ASSERT_EQ(recorder.points.size(), 1u);
  auto const & p = recorder.points[0];
  // Map coordinates are degrees times 1048576, truncated toward zero; x comes from longitude and y
  // from latitude.
  EXPECT_EQ(p.position.x, static_cast<std::int32_t>(second.longitude * 1048576));
  EXPECT_EQ(p.position.y, static_cast<std::int32_t>(second.latitude * 1048576));
  EXPECT_EQ(p.altitudeDm, 147);
  EXPECT_DOUBLE_EQ(p.speedKmh, 10 * kKnots);
  EXPECT_EQ(p.utcTime, (platform::SystemTime{2001, 6, 6, 7, 22, 53, 10, 0}));
  EXPECT_EQ(view.messages, 2);
}

// The course changes only at 5 km/h or more. The knot strings sit so that knots times 1.852 in
// double arithmetic lands just under or exactly on 5.0, and the last row keeps 180 at zero speed.
TEST_F(NmeaParserTest, RmcCourseNeedsFiveKmhAndTheFirstSmoothingIsNinetyDegrees) {
  struct Case {
    char const * knots;
    char const * course;
    double expectedCourse;
  } const cases[] = {
      {"2.6458", "090.0", 0.0},               // 4.9 km/h: kept
      {"2.699784017278617", "090.0", 0.0},    // 4.999999999999999 km/h
      {"2.6997840172786174", "090.0", 90.0},  // exactly 5.0 km/h: taken
      {"2.6998", "180.0", 180.0},
      {"0.0", "270.0", 180.0},
  };
  for (auto const & c : cases) {
    ASSERT_TRUE(Feed(std::string("$GPRMC,120000,A,4730.000,N,01900.000,E,") + c.knots + "," +
                     c.course + ",010120,,"));
    EXPECT_EQ(parser.Fix().courseDeg, c.expectedCourse) << c.knots << " " << c.course;
    if (c.expectedCourse == 90.0) {
      // The first course taken sets the smoothed heading directly; 90.0 degrees is stored as 900.
      EXPECT_EQ(parser.Fix().smoothedHeading, 900);
    }
  }
  EXPECT_EQ(parser.Fix().previousCourseDeg, 180.0);
}

// 452.7458 puts the decimal point too early for ddmm.mmm, so the latitude is refused. Position and
// fixTick stay, yet the same line's speed is still taken.
TEST_F(NmeaParserTest, ALatitudeWithThePointElsewhereLeavesThePosition) {
  ASSERT_TRUE(Feed("$GPRMC,120000,A,452.7458,N,01900.000,E,010.0,,010120,,"));
  GpsFix const fix = parser.Fix();
  EXPECT_EQ(fix.position, (gps::GeoPosition{47.5, 19.0}));
  EXPECT_EQ(fix.fixTick, 0u);
  EXPECT_DOUBLE_EQ(fix.speedKmh, 10 * kKnots);
}

// GSV message 2 of 3 fills slots 4 to 7, four satellites per message, and leaves slot 0 empty.
TEST_F(NmeaParserTest, GsvFillsSlotsByMessageNumberAndRefusesOthers) {
  ASSERT_TRUE(Feed("$GPGSV,3,2,11,13,37,235,48,20,41,333,46,22,65,081,46,24,02,205,00"));
  auto const before = parser.Fix().satellites;
  EXPECT_EQ(before[4].prn, 13);
  EXPECT_EQ(before[4].elevationDeg, 37);
  EXPECT_EQ(before[4].azimuthDeg, 235);
  EXPECT_EQ(before[4].snrDb, 48);
  EXPECT_EQ(before[7].prn, 24);
  EXPECT_EQ(before[0].prn, 0);

  std::string expectedLog;
  // Message 4 of 4 would start past the twelve slots, 0 is before the first, and x is no number.
  // Each line is still accepted, changes no slot and appends a GPGSV-ERROR header plus the raw
  // line to the error file. ParseLine is called directly because the checksummed text is also
  // needed for the expected log.
  for (char const * message : {"4", "0", "x"}) {
    std::string line = std::string("$GPGSV,4,") + message + ",13,40,10,010,20,41,11,011,21";
    gps::AppendChecksum(line);
    EXPECT_TRUE(parser.ParseLine(line + "\r\n")) << message;
    expectedLog += "GPGSV-ERROR\r\n" + line + "\r\n";
    auto const after = parser.Fix().satellites;
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].prn, before[i].prn) << i;
  }
  EXPECT_EQ(ErrorFile(), expectedLog);
}

// The access field must be exactly 731. A refused line leaves the previous letter in place, and an
// accepted line with an empty letter clears it to '\0'.
TEST_F(NmeaParserTest, RemoteCommandNeedsTheAccessCode) {
  struct Case {
    std::string line;
    bool accepted;
    char command;
  } const cases[] = {
      {"$QMREM,000,C", false, '\0'},
      {"$QMREM,731,B", true, 'B'},
      {"$QMREM,7310,D", false, 'B'},
      {"$QMREM,,E", false, 'B'},
      {"$QMREM,731,", true, '\0'},
  };
  for (auto const & c : cases) {
    // Fed without checksum, so these rows also show that a bare QMREM passes VerifyChecksum.
    EXPECT_EQ(Feed(c.line, false), c.accepted) << c.line;
    EXPECT_EQ(parser.Fix().remoteCommand, c.command) << c.line;
  }
  EXPECT_TRUE(Feed("$QMREM,731,Z"));  // with a checksum its suffix is not part of the letter
  EXPECT_EQ(parser.Fix().remoteCommand, 'Z');
}

// Two valid fixes 1000 ms apart, 0.06 minute north. Predicting 500 ms past the last fix adds half
// that step and stores the result in predictedPosition.
TEST_F(NmeaParserTest, PredictionExtrapolatesAndResetsAfterAJump) {
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,010.0,000.0,010120,,"));
  clock.Advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(Feed("$GPRMC,120001,A,4700.060,N,01900.000,E,010.0,000.0,010120,,"));
  GpsFix fix = parser.Fix();
  double const step = fix.position.latitude - fix.previousPosition.latitude;
  gps::Prediction p = parser.Predict(fix.fixTick + 500);
  EXPECT_EQ(p.position.y, static_cast<std::int32_t>((fix.position.latitude + step / 2) * 1048576));
  EXPECT_EQ(p.position.x, static_cast<std::int32_t>(19.0 * 1048576));
  EXPECT_EQ(parser.Fix().predictedPosition, p.position);

  clock.Advance(std::chrono::milliseconds(1000));
  // A 36-minute (0.6 degree) jump east in one second. The prediction falls back to the fix itself,
  // and previousPosition is reset to the current position.
  ASSERT_TRUE(Feed("$GPRMC,120002,A,4700.060,N,01936.000,E,010.0,000.0,010120,,"));  // 0.6 deg
  fix = parser.Fix();
  p = parser.Predict(fix.fixTick + 500);
  EXPECT_EQ(p.position, fix.position.ToMapPoint());
  EXPECT_EQ(parser.Fix().previousPosition, fix.position);
}

// The course turns 10 degrees at equal speeds, and the predicted heading extends the turn from the
// older course by 1.3 times the turn, scaled by t.
TEST_F(NmeaParserTest, PredictedHeadingFollowsTheTurn) {
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,020.0,010.0,010120,,"));
  clock.Advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(Feed("$GPRMC,120001,A,4700.100,N,01900.000,E,020.0,020.0,010120,,"));
  GpsFix const fix = parser.Fix();
  // previousSpeedKmh is 20 knots = 37.04 km/h, so t = 1 - 1/37.04 ≈ 0.973 and the expected heading
  // is about 22.65 degrees.
  double const t = 1 - 1 / fix.previousSpeedKmh;  // equal speeds: ratio 1
  gps::Prediction const p = parser.Predict(fix.fixTick + 1000);
  EXPECT_DOUBLE_EQ(p.headingDeg, 10 + 1.3 * t * 10);
  // A turn under 1.5 degrees counts as none.
  clock.Advance(std::chrono::milliseconds(1000));
  ASSERT_TRUE(Feed("$GPRMC,120002,A,4700.200,N,01900.000,E,020.0,021.0,010120,,"));
  EXPECT_DOUBLE_EQ(parser.Predict(parser.Fix().fixTick + 1000).headingDeg, 20.0);
}

// The first VTG takes the larger of 10 knots (18.52 km/h) and 20 km/h.
TEST_F(NmeaParserTest, VtgTakesTheLargerSpeedAndTheCourseOnlyWhileMoving) {
  ASSERT_TRUE(Feed("$GPVTG,054.7,T,034.4,M,010.0,N,020.0,K"));
  EXPECT_EQ(parser.Fix().speedKmh, 20.0);
  EXPECT_EQ(parser.Fix().courseDeg, 0.0) << "the speed held before was 0";
  // 18.52 km/h from the knots beats the 15 km/h field. The course is taken because the speed held
  // before this line was 20.
  ASSERT_TRUE(Feed("$GPVTG,054.7,T,034.4,M,010.0,N,015.0,K"));
  EXPECT_DOUBLE_EQ(parser.Fix().speedKmh, 10 * kKnots);
  EXPECT_EQ(parser.Fix().courseDeg, 54.7);
  EXPECT_TRUE(parser.Fix().vtgReceived);

  // Within 5 s of an RMC the course is the RMC's.
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,010.0,100.0,010120,,"));
  ASSERT_TRUE(Feed("$GPVTG,200.0,T,,M,010.0,N,,K"));
  EXPECT_EQ(parser.Fix().courseDeg, 100.0);
  // At 5000 ms after the RMC its hold on the course ends, and the VTG course 200 applies.
  clock.Advance(std::chrono::milliseconds(5000));
  ASSERT_TRUE(Feed("$GPVTG,200.0,T,,M,010.0,N,,K"));
  EXPECT_EQ(parser.Fix().courseDeg, 200.0);
}

// GLL lines go in without checksum. Before any RMC, each line with status A records a point, and
// speed and course are derived from the distance and the time difference between fixes.
TEST_F(NmeaParserTest, GllDerivesSpeedAndCourseUntilTheFirstRmc) {
  ASSERT_TRUE(Feed("$GPGLL,4700.00,N,01900.00,E,100000,A", false));
  ASSERT_EQ(recorder.points.size(), 1u);
  // 0.04 minute north in 10 s: 74.1 m, 26.7 km/h, course north.
  ASSERT_TRUE(Feed("$GPGLL,4700.04,N,01900.00,E,100010,A", false));
  GpsFix fix = parser.Fix();
  EXPECT_NEAR(fix.speedKmh, 0.04 / 60 * 111.19492664 * 1000 / 10 * 3.6, 1e-3);
  EXPECT_EQ(fix.courseDeg, 0.0);
  EXPECT_EQ(fix.previousUtcTime.second, 0);
  EXPECT_EQ(fix.utcTime.second, 10);
  // The same position again: rounding puts the arc cosine's argument just above 1 here.
  ASSERT_TRUE(Feed("$GPGLL,4700.04,N,01900.00,E,100020,A", false));
  EXPECT_EQ(parser.Fix().speedKmh, 0.0);
  // East: 0.1 minute of longitude at 47 degrees in 10 s is about 45.5 km/h.
  ASSERT_TRUE(Feed("$GPGLL,4700.04,N,01900.10,E,100030,A", false));
  fix = parser.Fix();
  EXPECT_NEAR(fix.speedKmh, 45.5, 0.1);
  EXPECT_NEAR(fix.courseDeg, 90.0, 1e-9);
  // Status V: status only.
  ASSERT_TRUE(Feed("$GPGLL,4710.00,N,01910.00,E,100040,V", false));
  EXPECT_EQ(parser.Fix().status, 'V');
  EXPECT_EQ(parser.Fix().position, fix.position);
  // The four lines with status A recorded points; the V line added none.
  EXPECT_EQ(recorder.points.size(), 4u);

  // After the first RMC, GLL from the GP or LC talker changes nothing, not even lastSeenTick. The
  // RMC itself adds the fifth point.
  ASSERT_TRUE(Feed("$GPRMC,100050,A,4700.050,N,01900.100,E,001.0,045.0,010120,,"));
  fix = parser.Fix();
  for (char const * gll : {"$GPGLL,4710.00,N,01910.00,E,100100,A", "$LCGLL,4710.00,N,01910.00,E,100100,A"}) {
    ASSERT_TRUE(Feed(gll, false));
    GpsFix const after = parser.Fix();
    EXPECT_EQ(after.position, fix.position) << gll;
    EXPECT_EQ(after.speedKmh, fix.speedKmh) << gll;
    EXPECT_EQ(after.utcTime, fix.utcTime) << gll;
    EXPECT_EQ(after.lastSeenTick, fix.lastSeenTick) << gll;
  }
  EXPECT_EQ(recorder.points.size(), 5u);
}

// After a VTG, GLL still moves the position, but its derived speed does not replace the receiver's
// 20 km/h.
TEST_F(NmeaParserTest, GllAfterVtgKeepsTheReceiversSpeed) {
  ASSERT_TRUE(Feed("$GPVTG,054.7,T,034.4,M,010.0,N,020.0,K"));
  ASSERT_TRUE(Feed("$GPGLL,4700.00,N,01900.00,E,100000,A", false));
  ASSERT_TRUE(Feed("$GPGLL,4701.00,N,01900.00,E,100001,A", false));
  EXPECT_EQ(parser.Fix().speedKmh, 20.0);
  EXPECT_EQ(parser.Fix().position.latitude, 47 + 1 / 60.0);
}

// Before any RMC, GGA quality 1, 2 or 3 adds a point each; 0, 6 and an empty field add none. Every
// row still sets the position to 47, 19.
TEST_F(NmeaParserTest, GgaDrivesThePositionAndTheTrackOnlyBeforeTheFirstRmc) {
  struct Case {
    char const * quality;
    std::size_t points;
  } const cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"6", 3}, {"", 3}};
  for (auto const & c : cases) {
    ASSERT_TRUE(Feed(std::string("$GPGGA,120000,4700.000,N,01900.000,E,") + c.quality +
                     ",05,1.0,99.9,M,1.1,M,,"));
    EXPECT_EQ(recorder.points.size(), c.points) << c.quality;
  }
  GpsFix fix = parser.Fix();
  EXPECT_EQ(fix.position, (gps::GeoPosition{47.0, 19.0}));
  EXPECT_EQ(fix.previousPosition, (gps::GeoPosition{47.5, 19.0})) << "GGA touches only the current one";
  EXPECT_EQ(fix.altitudeM, 99.9);
  EXPECT_EQ(fix.altitudeText.View(), "99.9");
  EXPECT_EQ(fix.altitudeUnit.View(), "M");
  EXPECT_EQ(fix.satellitesUsed.View(), "05");
  // 99.9 m becomes 999 decimetres on the point.
  EXPECT_EQ(recorder.points[0].altitudeDm, 999);

  // An RMC with status V still counts as the first RMC. The GGA after it changes only the altitude
  // and adds no point.
  ASSERT_TRUE(Feed("$GPRMC,120001,V,4701.000,N,01901.000,E,0,0,010120,,"));
  ASSERT_TRUE(Feed("$GPGGA,120002,4702.000,N,01902.000,E,1,05,1.0,10.0,M,1.1,M,,"));
  fix = parser.Fix();
  EXPECT_EQ(fix.position, (gps::GeoPosition{47 + 1 / 60.0, 19 + 1 / 60.0}));
  EXPECT_EQ(fix.altitudeM, 10.0);
  EXPECT_EQ(recorder.points.size(), 3u);
}

// Each talker gets a new parser without fakes, so no state carries over from one talker to the
// next. Here the checksummed GLL is accepted for all six talkers.
TEST_F(NmeaParserTest, ModernTalkersCountAsGps) {
  for (char const * talker : {"GP", "GN", "GL", "GA", "GB", "BD"}) {
    gps::NmeaParser p;
    std::string const t = talker;
    EXPECT_TRUE(Feed(p, "$" + t + "GLL,4700.00,N,01900.00,E,100000,A")) << t;
    EXPECT_EQ(p.Fix().position, (gps::GeoPosition{47.0, 19.0})) << t;
    EXPECT_TRUE(Feed(p, "$" + t + "GSV,1,1,01,65,20,040,30")) << t;
    EXPECT_TRUE(Feed(p, "$" + t + "GSA,A,3,65,,,,,,,,,,,,1.5,0.9,1.2")) << t;
    EXPECT_TRUE(Feed(p, "$" + t + "GGA,100001,4701.00,N,01900.00,E,2,08,1.0,50.0,M,,,,")) << t;
    EXPECT_TRUE(Feed(p, "$" + t + "RMC,100002,A,4702.00,N,01900.00,E,3.0,45.0,010120,,,A")) << t;
    EXPECT_TRUE(Feed(p, "$" + t + "VTG,45.0,T,,M,3.0,N,9.0,K,A")) << t;
    GpsFix const fix = p.Fix();
    EXPECT_TRUE(fix.rmcReceived) << t;
    EXPECT_EQ(fix.position, (gps::GeoPosition{47 + 2 / 60.0, 19.0})) << t;
    EXPECT_EQ(fix.fixQuality.View(), "2") << t;
    EXPECT_EQ(fix.fixType, '3') << t;
    EXPECT_EQ(fix.satellites[0].prn, 65) << t;
    EXPECT_EQ(fix.satellites[0].used, 1) << t;
    EXPECT_EQ(fix.speedKmh, 9.0) << t;
  }
  // The GX talker and the ZDA, PGRMZ and GNS sentences are refused even with a valid checksum.
  for (char const * other : {"$GXRMC,100002,A,4702.00,N,01900.00,E,3.0,45.0,010120,,",
                             "$GPZDA,100002,01,01,2020,,", "$PGRMZ,48,f,3", "$GNGNS,1"})
    EXPECT_FALSE(Feed(other)) << other;
  EXPECT_FALSE(Feed("$GNGLL,4700.00,N,01900.00,E,100000,A", false))
      << "only GP and LC talkers may leave out the checksum of a GLL";
}

// 1e999 lies beyond double range, and 1e308 knots times 1.852 overflows. Neither they nor nan or
// inf change speed or altitude, which stay at 0.
TEST_F(NmeaParserTest, FieldsThatOverflowNeverReachTheFix) {
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,1e999,nan,010120,,"));
  EXPECT_EQ(parser.Fix().speedKmh, 0.0);
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,1e308,inf,010120,,"));
  EXPECT_EQ(parser.Fix().speedKmh, 0.0) << "1e308 knots is not a km/h value";
  ASSERT_TRUE(Feed("$GPVTG,1,T,,M,1e308,N,-inf,K"));
  EXPECT_EQ(parser.Fix().speedKmh, 0.0);
  ASSERT_TRUE(Feed("$GPGGA,1,4700.000,N,01900.000,E,1,05,1.0,1e999,M,,,,"));
  EXPECT_EQ(parser.Fix().altitudeM, 0.0);
  // pdop keeps 1e308, but pdop times 10 and hdop times 9 overflow, so epe and hpe stay 0.
  ASSERT_TRUE(Feed("$GPGSA,A,2,,,,,,,,,,,,,1e308,1e308,1e308"));
  GpsFix const fix = parser.Fix();
  EXPECT_EQ(fix.pdop, 1e308);
  EXPECT_EQ(fix.epeM, 0.0);
  EXPECT_EQ(fix.hpeM, 0.0);
  ASSERT_TRUE(Feed("$GPGGA,1,4700.000,N,01900.000,E,1,05,1.0,1e300,M,,,,"));
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,1,0,010120,,"));
  // 1e300 m in decimetres does not fit 32 bits, so the point's altitude clamps to 2147483647.
  EXPECT_EQ(recorder.points.back().altitudeDm, 2147483647) << "decimetres saturate";
}

// With the guard text changed, GGA and RMC each show a stop box naming their handler and write no
// point, and GLL shows nothing. The error file gets a single debug line, and the view still counts
// the RMC.
TEST_F(NmeaParserTest, ADamagedRecorderIsNeverCalled) {
  recorder.guard = "QM-SAFECLASSIX";
  ASSERT_TRUE(Feed("$GPGGA,120000,4700.000,N,01900.000,E,1,05,1.0,99.9,M,1.1,M,,"));
  ASSERT_TRUE(Feed("$GPGLL,4700.00,N,01900.00,E,100000,A", false));
  ASSERT_TRUE(Feed("$GPRMC,120000,V,4700.000,N,01900.000,E,1,0,010120,,"));
  EXPECT_TRUE(recorder.points.empty());
  ASSERT_EQ(boxes.Count(), 2u);
  auto const shown = boxes.Boxes();
  EXPECT_EQ(shown[0].text, "Class Member overwrite! [::GPGGA()]");
  EXPECT_EQ(shown[1].text, "Class Member overwrite! [::GPRMC()]");
  EXPECT_EQ(shown[1].caption, "QM Fatal Error:");
  EXPECT_EQ(shown[1].style, platform::mb::kIconStop);
  EXPECT_EQ(ErrorFile(), "$DEBUG: 001 ATP ERROR\r\n");
  EXPECT_EQ(view.messages, 1) << "parsing goes on";

  recorder.guard = "QM-SAFECLASSID and more";  // only the first 14 characters count
  ASSERT_TRUE(Feed("$GPRMC,120001,A,4700.000,N,01900.000,E,1,0,010120,,"));
  EXPECT_EQ(recorder.points.size(), 1u);
  // Shorter than 14 characters fails the check as well.
  recorder.guard = "QM-SAFE";
  ASSERT_TRUE(Feed("$GPRMC,120002,A,4700.000,N,01900.000,E,1,0,010120,,"));
  EXPECT_EQ(recorder.points.size(), 1u);
}

// Used flags mark the slots whose PRN appears in GSA. With no receiver estimate, 3D errors are
// PDOP×10, HDOP×9 and VDOP×9: 30, 18 and 9.
TEST_F(NmeaParserTest, GsaMarksUsedSatellitesAndEstimatesErrorsUnlessTheReceiverSendsThem) {
  ASSERT_TRUE(Feed("$GPGSV,2,1,05,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00"));
  ASSERT_TRUE(Feed("$GPGSV,2,2,05,13,37,235,48"));
  ASSERT_TRUE(Feed("$GPGSA,A,3,01,,,,13,,,,,,,,3.0,2.0,1.0"));
  GpsFix fix = parser.Fix();
  std::vector<int> used;
  for (auto const & s : fix.satellites) used.push_back(s.used);
  EXPECT_EQ(used, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}))
      << "empty PRN fields mark no slot";
  EXPECT_EQ(fix.fixType, '3');
  EXPECT_EQ(fix.epeM, 30.0);
  EXPECT_EQ(fix.hpeM, 18.0);
  EXPECT_EQ(fix.vpeM, 9.0);

  // 2D scales by 2.4; a smaller value while moving is averaged with the stored one.
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,010.0,0,010120,,"));
  // 2D multiplies by 2.4, giving 24, 10.8 and 21.6. While moving at 10 knots, the smaller epe and
  // hpe are averaged with the stored values: (30+24)/2 = 27 and (18+10.8)/2 = 14.4. The larger vpe
  // replaces 9. Used flags are reset, so only slot 1 (PRN 03) is set.
  ASSERT_TRUE(Feed("$GPGSA,A,2,03,,,,,,,,,,,,1.0,0.5,1.0"));
  fix = parser.Fix();
  EXPECT_EQ(fix.satellites[0].used, 0);
  EXPECT_EQ(fix.satellites[1].used, 1);
  EXPECT_DOUBLE_EQ(fix.epeM, (30.0 + 24.0) / 2);
  EXPECT_DOUBLE_EQ(fix.hpeM, (18.0 + 10.8) / 2);
  EXPECT_DOUBLE_EQ(fix.vpeM, 21.6);

  // The receiver's own estimates hold for 5 s.
  ASSERT_TRUE(Feed("$PGRME,9.1,M,15.0,M,12.0,M"));
  ASSERT_TRUE(Feed("$GPGSA,A,3,,,,,,,,,,,,,3.0,2.0,1.0"));
  fix = parser.Fix();
  EXPECT_EQ(fix.hpeM, 9.1);
  EXPECT_EQ(fix.vpeM, 15.0);
  EXPECT_EQ(fix.epeM, 12.0);
  clock.Advance(std::chrono::milliseconds(5000));
  ASSERT_TRUE(Feed("$GPGSA,A,3,,,,,,,,,,,,,3.0,2.0,1.0"));
  EXPECT_EQ(parser.Fix().epeM, 30.0);
}

// A seen flag stays set while its sentence arrived less than 5000 ms before the last
// RefreshSeenFlags. At exactly 5000 ms it clears, and refreshTick becomes 600000 + 5000.
TEST_F(NmeaParserTest, SeenFlagsLastFiveSeconds) {
  ASSERT_TRUE(Feed("$GPRMC,120000,A,4700.000,N,01900.000,E,0,0,010120,,"));
  ASSERT_TRUE(Feed("$GPGGA,120000,4700.000,N,01900.000,E,1,05,1.0,99.9,M,1.1,M,,"));
  GpsFix fix = parser.Fix();
  EXPECT_TRUE(fix.Seen(Sentence::Rmc));
  EXPECT_TRUE(fix.Seen(Sentence::Gga));
  EXPECT_FALSE(fix.Seen(Sentence::Vtg));
  clock.Advance(std::chrono::milliseconds(4999));
  parser.RefreshSeenFlags();
  EXPECT_TRUE(parser.Fix().Seen(Sentence::Rmc));
  clock.Advance(std::chrono::milliseconds(1));
  parser.RefreshSeenFlags();
  fix = parser.Fix();
  EXPECT_FALSE(fix.Seen(Sentence::Rmc));
  EXPECT_FALSE(fix.Seen(Sentence::Gga));
  EXPECT_EQ(fix.refreshTick, 605000u);
}

// PGRMT keeps the receiver name and the self-test letters, and an F in the second item clears
// healthy. PGRMC's raw text is kept including its checksum suffix.
TEST_F(NmeaParserTest, GarminSelfTestAndConfigurationAreKept) {
  ASSERT_TRUE(Feed("$PGRMT,GPS 15x VER 3.70,P,P,R,R,P,C,25,R"));
  ASSERT_TRUE(Feed("$PGRMC,A,218.8,100,,,,,,A,3,1,1,4,30"));
  ASSERT_TRUE(Feed("$PGRMO,,3"));
  GpsFix fix = parser.Fix();
  EXPECT_EQ(fix.receiverName.View(), "GPS 15x VER 3.70");
  EXPECT_TRUE(fix.selfTest.healthy);
  EXPECT_EQ(fix.selfTest.storedDataLost, 'R');
  EXPECT_EQ(fix.selfTest.dataCollection, 'C');
  EXPECT_EQ(fix.selfTest.boardTemperature, 25);
  EXPECT_EQ(fix.selfTest.configurationData, 'R');
  EXPECT_TRUE(fix.receiverConfiguration.View().starts_with("A,218.8,100,,,,,,A,3,1,1,4,30*"));
  ASSERT_TRUE(Feed("$PGRMT,GPS 15x VER 3.70,P,F,R,R,P,C,25,R"));
  EXPECT_FALSE(parser.Fix().selfTest.healthy);
}

// The first RMC is not written because the log is off. Once enabled, the open marker and each
// accepted raw line are written, and a pending event becomes a marker after the next parsed line,
// even junk. Destroying the parser adds the close marker.
TEST(NmeaRawDataLog, SessionMarkersRawRmcAndEvents) {
  TempDevice device;
  std::filesystem::create_directories(device.HostPath("Quilmar K7"));
  std::string rmc = "$GPRMC,120000,A,4700.000,N,01900.000,E,0,0,010120,,";
  gps::AppendChecksum(rmc);
  {
    gps::NmeaParser parser;
    // The path is fixed under the folder created above, rooted at the device.
    EXPECT_EQ(parser.RawDataLogPath(), "/Quilmar K7/GPSDATA.TXT");
    parser.ParseLine(rmc + "\r\n");  // not logged: the log is off
    parser.SetLogEnabled(true);
    parser.SetPendingLogEvent(gps::LogEvent::Waypoint, "Kossuth tér");
    parser.ParseLine(rmc + "\r\n");
    parser.SetPendingLogEvent(gps::LogEvent::GasStation);
    parser.ParseLine("junk");  // a marker follows any line
    parser.ParseLine("junk");
  }
  EXPECT_EQ(device.ReadFile(device.HostPath("Quilmar K7/GPSDATA.TXT")),
            "$LGS,OPENSESSION\n" + rmc + "\n$LGS,WAYPOINT3:Kossuth tér\n$LGS,GASSSTATION\n" +
                "$LGS,CLOSESESSION\n");
}

// Append adds a newline per line and writes the buffer once it passes 900 bytes. Nine 100-byte
// lines stay pending, and no file exists yet.
TEST(NmeaRawDataLog, BufferWritesPastNineHundredAndHoldsBackWhatDoesNotFit) {
  TempDevice device;
  std::filesystem::path const file = device.HostPath("GPSDATA.TXT");
  gps::RawDataLog log("/GPSDATA.TXT");
  std::string const line(99, 'a');  // 100 bytes with its newline
  for (int i = 0; i < 9; ++i) log.Append(line);
  EXPECT_EQ(log.Pending().size(), 900u);
  EXPECT_FALSE(std::filesystem::exists(file));
  log.Append("b");  // 902 bytes: written out
  EXPECT_TRUE(log.Pending().empty());
  EXPECT_EQ(device.ReadFile(file).size(), 902u);

  for (int i = 0; i < 8; ++i) log.Append(line);
  std::string const big(250, 'c');  // 800 + 251 > 999: held back, written after the buffer
  log.Append(big);
  EXPECT_TRUE(log.Pending().empty());
  std::string const text = device.ReadFile(file);
  EXPECT_EQ(text.size(), 902u + 800u + 251u);
  EXPECT_EQ(text.substr(text.size() - 251), big + "\n");

  // The directory is missing, so the buffer cannot be written. After nine lines fill it to 900,
  // further lines are not added to it.
  gps::RawDataLog nowhere("/missing/dir/GPSDATA.TXT");
  for (int i = 0; i < 10; ++i) nowhere.Append(line);
  EXPECT_EQ(nowhere.Pending().size(), 900u) << "the buffer waits while the file cannot be opened";
}

}  // namespace
