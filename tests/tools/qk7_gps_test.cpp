#include <gtest/gtest.h>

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

class Qk7Gps : public testing::Test {
protected:
  int Run(std::string const & args, std::string * out = nullptr) {
    return RunCommand("'" + testing_support::Qk7Binary() + "' gps " + args + " --device-root '" +
                          device.Root().string() + "' 2>/dev/null",
                      out);
  }
  TempDevice device;
};

double NumberAfter(std::string const & line, std::string const & key) {
  auto const at = line.find("\"" + key + "\": ");
  return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + key.size() + 4, nullptr);
}

TEST_F(Qk7Gps, ReplaysALogThroughTheReaderThreadOnceASecond) {
  std::string log;
  for (int i = 0; i < 6; ++i)
    // 47°31', 47°32', ...: every sentence moves the vehicle off the start position (47.5°).
    log += NmeaLine("GPRMC,12000" + std::to_string(i) + ",A,47" + std::to_string(31 + i) +
                    ".0000,N,01900.0000,E,20.0,0.0,010120,,");
  auto const path = device.WorkingDirectory() / "drive.nmea";
  device.WriteFile(path, log);
  std::string out;
  ASSERT_EQ(Run("--port 'file:" + path.string() + "' --seconds 3", &out), 0);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string const & line = lines[i];
    EXPECT_TRUE(line.starts_with("{\"t\": " + std::to_string(i + 1) + ", \"state\": \"")) << line;
    EXPECT_NE(line.find("\"port\": \"file:" + path.string() + "\", \"fix\": {\"lat\": "), std::string::npos) << line;
  }
  // A slow start (a loaded machine, a sanitizer) may leave the first report without a fix; by the
  // last one the replay runs.
  EXPECT_TRUE(lines[2].starts_with("{\"t\": 3, \"state\": \"Receiving\", \"valid\": true")) << lines[2];
  EXPECT_NE(lines[2].find("\"speed\": 4800, "), std::string::npos) << lines[2];
  // One RMC a second, never faster: by the third second at most four sentences (47°31' to
  // 47°34'), and the position only moves forward.
  double const first = NumberAfter(lines[0], "lat"), second = NumberAfter(lines[1], "lat"),
               last = NumberAfter(lines[2], "lat");
  EXPECT_LE(first, second);
  EXPECT_LE(second, last);
  EXPECT_GT(last, 47.5);
  EXPECT_LE(last, 47 + 34.0 / 60 + 1e-9);
}

TEST_F(Qk7Gps, BadArgumentsAreUsageErrors) {
  for (std::string const args : {"--seconds", "--seconds 0", "--seconds 2x", "--speed fast",
                                 "--port", "extra"})
    EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace
