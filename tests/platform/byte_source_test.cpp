/*
 * Exercises the GPS byte sources: mapping setup-page port names to device paths, failing opens
 * with errno codes, and replaying a recorded NMEA log paced by its RMC sentences. The replay check
 * runs in real time against a temporary directory, so its timing bounds are wide.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/byte_source.hpp"
#include "support/temp_device.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ByteSource, PortNamesOfTheSetupPageMapToDevices) {
  auto const exists = [](char const * p) { return std::filesystem::exists(p); };
  // The expected COM3 device depends on the host: ttyUSB2 if present, else ttyACM2, else ttyS2,
  // else ttyUSB2 again.
  std::string com3 = "/dev/ttyUSB2";
  if (!exists("/dev/ttyUSB2")) com3 = exists("/dev/ttyACM2") ? "/dev/ttyACM2" : exists("/dev/ttyS2") ? "/dev/ttyS2" : "/dev/ttyUSB2";
  struct Case {
    std::string name, device;
  };
  // Port names match in any case but need the trailing colon; COM0, a non-digit and a colon-less
  // name pass through unchanged, as do host paths.
  Case const cases[] = {
      {"BTC1:", "/dev/rfcomm0"}, {"GPS1:", "/dev/gps0"},     {"COM3:", com3},
      {"com3:", com3},           {"/dev/ttyACM0", "/dev/ttyACM0"}, {"COM0:", "COM0:"},
      {"COMX:", "COMX:"},        {"COM3", "COM3"},
  };
  for (Case const & c : cases) EXPECT_EQ(platform::SerialDevicePath(c.name), c.device) << c.name;
}

TEST(ByteSource, UnusableNamesFailWithTheirError) {
  struct Case {
    std::string name;
    int error;
  };
  // Every name must fail at open with an errno-style code; network names without a host or port,
  // with port 0 or above 65535, with a non-numeric port, or with an unclosed IPv6 bracket give
  // EINVAL.
  Case const cases[] = {
      {"/dev/null", ENOTTY},             // not a serial line
      {"/dev/no-such-port", ENOENT},     // existing devices only
      {"gpsd://", EINVAL},
      {"gpsd://host:", EINVAL},
      {"gpsd://host:0", EINVAL},
      {"gpsd://host:99999", EINVAL},
      {"gpsd://host:29x7", EINVAL},
      {"gpsd://[::1", EINVAL},
      {"file:/no/such/log", ENOENT},
  };
  for (Case const & c : cases) {
    int error = 0;
    EXPECT_EQ(platform::OpenByteSource(c.name, error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(ByteSource, ReplayKeepsThePaceOfRmcSentencesAndFallsSilentAtTheEnd) {
  testing_support::TempDevice device;
  std::string const log =
      "$GPGGA,1*00\r\n$GPRMC,1*00\r\n$GPGSV,1*00\r\n$GNRMC,2*00\r\n$GPRMC,3*00\r\npartial";
  auto const path = device.WorkingDirectory() / "drive.nmea";
  std::ofstream(path, std::ios::binary) << log;
  int error = -1;
  // 80 ms separates RMC sentences, and GPRMC and GNRMC both count; the other sentences and the
  // unterminated tail are delivered without a pause of their own.
  auto source = platform::OpenReplayFile(path.string(), error, 80ms);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(error, 0);
  std::string got;
  auto const start = std::chrono::steady_clock::now();
  // A five-byte buffer forces many short reads, so sentences arrive split across calls and the
  // joined text must still equal the log.
  std::byte buf[5];
  while (got.size() < log.size() && std::chrono::steady_clock::now() - start < 2s) {
    auto const n = source->Read(buf, 100ms);
    ASSERT_GE(n, 0);
    got.append(reinterpret_cast<char const *>(buf), static_cast<std::size_t>(n));
  }
  auto const elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, log);
  EXPECT_GE(elapsed, 160ms);  // three RMC sentences: two periods
  EXPECT_LT(elapsed, 1000ms);
  // Past the end, a read returns 0 bytes rather than an error, and a baud change still reports Ok.
  EXPECT_EQ(source->Read(buf, 10ms), 0);
  EXPECT_EQ(source->ApplyParameters(4800), platform::ByteSource::ParameterResult::Ok);
}

}  // namespace
