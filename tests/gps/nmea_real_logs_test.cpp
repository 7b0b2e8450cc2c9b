// Logs of real receivers, and another decoder's reading of them, from the shared data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gps/nmea_parser.hpp"
#include "support/gps_fakes.hpp"
#include "support/temp_device.hpp"

namespace {

namespace fs = std::filesystem;

// Splits on '\n' only, so each line keeps any '\r' before it. A final newline adds no empty line,
// but blank lines inside the text come out empty.
std::vector<std::string> Lines(std::string const & text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Sorted so the files run in a stable order. The extension must include its dot.
std::vector<fs::path> Files(fs::path const & dir, std::string const & extension) {
  std::vector<fs::path> files;
  for (auto const & entry : fs::directory_iterator(dir))
    if (entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every double the parser computes; a NaN or infinity in any of them fails the check.
bool AllFinite(gps::GpsFix const & f) {
  for (double v : {f.position.latitude, f.position.longitude, f.previousPosition.latitude,
                   f.previousPosition.longitude, f.speedKmh, f.previousSpeedKmh, f.courseDeg,
                   f.previousCourseDeg, f.altitudeM, f.epeM, f.hpeM, f.vpeM, f.pdop, f.hdop, f.vdop,
                   f.predictedHeadingDeg})
    if (!std::isfinite(v)) return false;
  return true;
}

// A number or text member of the other decoder's one-line JSON report.
std::optional<double> JsonNumber(std::string const & json, std::string const & key) {
  // Only the first occurrence counts, with no space allowed after the colon; +3 skips the two
  // quotes and the colon. strtod on a quoted text value yields 0.
  std::size_t const at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}
std::string JsonText(std::string const & json, std::string const & key) {
  std::size_t const at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  // +4 skips the quotes, the colon and the opening quote. The text ends at the next quote, and
  // escapes are not handled.
  std::size_t const start = at + key.size() + 4;
  return json.substr(start, json.find('"', start) - start);
}

std::string TimeText(platform::SystemTime const & t) {
  char text[48];
  // Matches the first 19 characters of the JSON time, which drops fractional seconds and the zone
  // suffix.
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

class RealLogs : public testing::Test {
protected:
  void SetUp() override {
    auto const dir = testing_support::SharedDir("nmea");
    // Without the shared folder, the fixture's tests are skipped rather than failed.
    if (!dir) GTEST_SKIP() << "receiver logs not found (../shared/nmea)";
    m_dir = *dir;
  }
  fs::path m_dir;
  testing_support::TempDevice device;
  platform::ManualClock clock{600000, 946684800000};
  platform::ScopedClock scope{clock};
};

TEST_F(RealLogs, EveryLogParsesWithoutFaults) {
  std::size_t accepted = 0;
  for (fs::path const & log : Files(m_dir, ".log")) {
    testing_support::FakeRecorder recorder;
    gps::NmeaParser parser;
    parser.AttachTrackRecorder(&recorder);
    std::size_t acceptedHere = 0;
    for (std::string const & line : Lines(device.ReadFile(log))) {
      // Each line advances the clock 100 ms, so the parser's time windows open and close as on a
      // live feed. The finite check runs after every line, accepted or not.
      if (gps::VerifyChecksum(line) && parser.ParseLine(line)) ++acceptedHere;
      clock.Advance(std::chrono::milliseconds(100));
      ASSERT_TRUE(AllFinite(parser.Fix())) << log << ": " << line;
    }
    parser.Predict(clock.TickCount());
    EXPECT_TRUE(AllFinite(parser.Fix())) << log;
    for (auto const & p : recorder.points) {
      EXPECT_LE(std::abs(p.position.y), 90 * 1048576) << log;
      EXPECT_LE(std::abs(p.position.x), 180 * 1048576) << log;
    }
    accepted += acceptedHere;
  }
  EXPECT_GT(accepted, 2000u);
}

// After an RMC with status A both decoders report the receiver's position, speed and time; the
// printed values must agree (a value that lies exactly half-way between two printed digits may
// round either way, so the check is that the other decoder's text is a correct rounding of ours).
TEST_F(RealLogs, ValidRmcFixesAgreeWithTheOtherDecoder) {
  std::size_t compared = 0;
  for (fs::path const & chk : Files(m_dir, ".chk")) {
    gps::NmeaParser parser;
    bool lastWasValidRmc = false;
    for (std::string const & line : Lines(device.ReadFile(chk))) {
      // A JSON report is compared only when the line just before it was an accepted RMC with
      // status A, and the report is a TPV carrying lat.
      if (line.starts_with("{")) {
        if (lastWasValidRmc && line.find("\"class\":\"TPV\"") != std::string::npos &&
            JsonNumber(line, "lat")) {
          gps::GpsFix const fix = parser.Fix();
          // 0.5e-9 is half a unit in the ninth decimal, plus slack for binary rounding.
          EXPECT_NEAR(fix.position.latitude, *JsonNumber(line, "lat"), 0.5e-9 + 1e-12) << chk;
          EXPECT_NEAR(fix.position.longitude, *JsonNumber(line, "lon"), 0.5e-9 + 1e-12) << chk;
          if (auto const speed = JsonNumber(line, "speed")) {
            // speedKmh / 3.6 gives m/s, compared to half a unit in the third decimal.
            EXPECT_NEAR(fix.speedKmh / 3.6, *speed, 0.5e-3 + 1e-9) << chk << " " << line;
          }
          EXPECT_EQ(TimeText(fix.utcTime), JsonText(line, "time").substr(0, 19)) << chk;
          ++compared;
        }
        // Any JSON line ends the pairing, so only the first report after a valid RMC is checked.
        lastWasValidRmc = false;
        continue;
      }
      bool const accepted = gps::VerifyChecksum(line) && parser.ParseLine(line);
      // substr(3, 3) is the sentence type after '$' and the two-letter talker.
      lastWasValidRmc = accepted && line.size() > 6 && line.substr(3, 3) == "RMC" &&
                        parser.Fix().status == 'A';
      clock.Advance(std::chrono::milliseconds(100));
    }
  }
  EXPECT_GE(compared, 150u);
}

}  // namespace
