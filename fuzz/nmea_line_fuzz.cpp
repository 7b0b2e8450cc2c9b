// Receiver bytes through the checksum rules and the NMEA parser: every line of the input is
// checked and parsed (even when its checksum fails, so the handlers see arbitrary fields), then a
// prediction runs. No input may crash, read outside its line or leave a non-finite number in
// the fix.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <string_view>

#include "gps/nmea_parser.hpp"
#include "platform/clock.hpp"
#include "platform/device_fs.hpp"

namespace {

struct Recorder final : gps::TrackSink {
  std::string_view GuardText() const override { return kGuardText; }
  int AddFix(gps::MapPoint, std::int32_t, double speedKmh, platform::SystemTime const &) override {
    if (!std::isfinite(speedKmh)) std::abort();
    return 1;
  }
};

struct View final : gps::ViewWindow {
  void SendTimerMessage(unsigned) override {}
};

void CheckFinite(gps::GpsFix const & fix) {
  double const values[] = {fix.position.latitude,     fix.position.longitude,
                           fix.previousPosition.latitude, fix.previousPosition.longitude,
                           fix.speedKmh,              fix.previousSpeedKmh,
                           fix.courseDeg,             fix.previousCourseDeg,
                           fix.altitudeM,             fix.epeM,
                           fix.hpeM,                  fix.vpeM,
                           fix.pdop,                  fix.hdop,
                           fix.vdop,                  fix.predictedHeadingDeg};
  for (double const v : values)
    if (!std::isfinite(v)) std::abort();
  if (fix.smoothedHeading < 0 || fix.smoothedHeading > 3599) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A device root that no longer exists: the error file and the raw-data log cannot be opened,
  // so a long run writes nothing.
  std::filesystem::path const root =
      std::filesystem::temp_directory_path() / ("qk7-nmea-fuzz-" + std::to_string(::getpid()));
  platform::SetDeviceRoot(root);
  std::filesystem::remove_all(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  static platform::ManualClock clock(600000, 946684800000);
  static platform::ScopedClock scope(clock);
  std::string_view input(reinterpret_cast<char const *>(data), size);

  Recorder recorder;
  View view;
  gps::NmeaParser parser;
  parser.AttachTrackRecorder(&recorder);
  parser.AttachViewWindow(&view);
  parser.SetLogEnabled(true);

  while (!input.empty()) {
    std::size_t const end = input.find('\n');
    std::string_view const line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);

    bool const valid = gps::VerifyChecksum(line);
    if (line.find('*') == std::string_view::npos && !line.empty()) {
      std::string withSum(line);
      gps::AppendChecksum(withSum);
      if (!gps::VerifyChecksum(withSum)) std::abort();
    }
    (void)valid;
    parser.ParseLine(line);
    clock.Advance(std::chrono::milliseconds(100 + line.size()));
    CheckFinite(parser.Fix());
  }
  parser.Predict(clock.TickCount() + static_cast<std::uint32_t>(size * 37));
  CheckFinite(parser.Fix());
  return 0;
}
