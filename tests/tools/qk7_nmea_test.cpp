/*
 * Feeds a fixed receiver log to the qk7 nmea subcommand and checks the JSON line it prints for
 * each input line. Those lines are the fix after every accepted sentence, refused lines as well
 * with --all, and a predicted position at a given tick with --predict. The fixture writes the log
 * for each test; Run changes into the working directory so the relative name drive.log resolves,
 * and drops standard error. Equal output from the file and from standard input shows the simulated
 * clock starts over on every run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/nmea_lines.hpp"
#include "support/temp_device.hpp"

namespace {

using testing_support::NmeaLine;
using testing_support::RunCommand;
using testing_support::TempDevice;

// The last line is kept even without a newline, and a trailing newline adds no empty entry: "a\nb"
// gives {"a", "b"}, "a\n" gives {"a"}.
std::vector<std::string> SplitLines(std::string const & text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t const end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class Qk7Nmea : public testing::Test {
protected:
  Qk7Nmea() {
    log = device.WorkingDirectory() / "drive.log";
    // Seven lines, numbered n = 1 to 7: the comment, GGA, RMC, junk, RMC, QMREM and GSV. Five of
    // them are accepted (n = 2, 3, 5, 6, 7).
    device.WriteFile(log,
                     "# a receiver log\n" +
                         NmeaLine("GNGGA,225307,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,") +
                         NmeaLine("GPRMC,225308,A,4530.000,N,01900.000,E,010.0,094.5,060601,,") +
                         std::string("junk \x01\"\\ \xE9\n", 11) +
                         NmeaLine("GPRMC,225308,A,4536.000,N,01900.000,E,010.0,094.5,060601,,") +
                         "$QMREM,731,B\r\n" +
                         NmeaLine("GPGSV,1,1,02,07,45,120,40,12,05,300,"));
  }
  int Run(std::string const & args, std::string * out = nullptr) {
    return RunCommand("cd '" + device.WorkingDirectory().string() + "' && '" +
                          testing_support::Qk7Binary() + "' nmea " + args + " --device-root '" +
                          device.Root().string() + "' 2>/dev/null",
                      out);
  }
  TempDevice device;
  std::filesystem::path log;
};

TEST_F(Qk7Nmea, PrintsTheFixAfterEachAcceptedLine) {
  std::string out;
  ASSERT_EQ(Run("drive.log", &out), 0);
  auto const lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  // Before any RMC the time is the simulated device's: 2000-01-01 00:00:00.
  EXPECT_TRUE(lines[0].starts_with("{\"n\": 2, \"type\": \"GNGGA\", \"lat\": -45.457633333333334, "
                                   "\"lon\": 167.15275, \"speed\": 0, \"course\": 0, \"status\": "
                                   "\"\", \"fix_type\": \"\", \"quality\": \"1\", \"sats_used\": "
                                   "\"05\", \"alt\": 14.7, \"time\": \"2000-01-01T00:00:00\""))
      << lines[0];
  // 27.458 minutes south becomes -(45 + 27.458 / 60), and the printed text must parse back to that
  // exact double.
  EXPECT_EQ(std::strtod(lines[0].c_str() + lines[0].find("\"lat\": ") + 7, nullptr),
            -(45 + 27.458 / 60))
      << "the shortest text reads back as the same double";
  // 10.0 knots prints as 18.52 (10 × 1.852). Quality, satellites used and altitude still come from
  // the earlier GGA line. 4530.000 N and 01900.000 E become 45.5 and 19.
  EXPECT_EQ(lines[1],
            "{\"n\": 3, \"type\": \"GPRMC\", \"lat\": 45.5, \"lon\": 19, \"speed\": 18.52, "
            "\"course\": 94.5, \"status\": \"A\", \"fix_type\": \"\", \"quality\": \"1\", "
            "\"sats_used\": \"05\", \"alt\": 14.7, \"time\": \"2001-06-06T22:53:08\", \"pdop\": 0, "
            "\"hdop\": 0, \"vdop\": 0, \"epe\": 0, \"hpe\": 0, \"vpe\": 0, \"satellites\": [], "
            "\"remote\": \"\"}");
  EXPECT_TRUE(lines[3].starts_with("{\"n\": 6, \"type\": \"QMREM\""));
  // The remote value set here carries over; the GSV line after it still ends with "remote": "B".
  EXPECT_TRUE(lines[3].ends_with("\"remote\": \"B\"}"));
  // The second satellite has an empty SNR field, which prints as 0.
  EXPECT_TRUE(lines[4].ends_with(
      "\"satellites\": [{\"prn\": 7, \"el\": 45, \"az\": 120, \"snr\": 40, \"used\": false}, "
      "{\"prn\": 12, \"el\": 5, \"az\": 300, \"snr\": 0, \"used\": false}], \"remote\": \"B\"}"))
      << lines[4];

  std::string again;
  ASSERT_EQ(Run("- < drive.log", &again), 0);
  EXPECT_EQ(again, out) << "standard input, and the same simulated clock every run";
}

TEST_F(Qk7Nmea, AllAlsoPrintsRefusedLinesAndPredictUsesTheSimulatedTicks) {
  std::string out;
  // All seven log lines plus the prediction line give eight lines.
  ASSERT_EQ(Run("drive.log --all --predict 600550", &out), 0);
  auto const lines = SplitLines(out);
  ASSERT_EQ(lines.size(), 8u) << out;
  EXPECT_TRUE(lines[0].starts_with("{\"n\": 1, \"type\": \"# a receiver log\", \"accepted\": false, \"lat\": 47.5, "))
      << lines[0];
  EXPECT_TRUE(lines[3].starts_with("{\"n\": 4, \"type\": \"junk \\u0001\\\"\\\\ é\", "
                                   "\"accepted\": false"))
      << lines[3];
  // Lines 3 and 5 were parsed at ticks 600200 and 600400 (100 ms per line from 600000): at
  // 600550 the vehicle has gone three quarters of the step between them once more.
  double const latitude = 45.6 + 0.75 * (45.6 - 45.5);
  // y is the latitude times 2^20, truncated: 45.675 × 1048576 gives about 47893708.
  std::string const y = std::to_string(static_cast<std::int32_t>(latitude * 1048576));
  EXPECT_TRUE(lines[7].starts_with("{\"predict\": 600550, ")) << lines[7];
  EXPECT_NE(lines[7].find("\"y\": " + y + ","), std::string::npos) << lines[7] << " " << y;
}

TEST_F(Qk7Nmea, BadArgumentsAndMissingFiles) {
  for (char const * args : {"", "a b", "drive.log --predict", "drive.log --predict x",
                            "drive.log --predict -5", "drive.log --bogus"})
    EXPECT_EQ(Run(args), 2) << args;
  EXPECT_EQ(Run("missing.log"), 1);
}

}  // namespace
