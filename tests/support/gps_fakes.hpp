#pragma once
// Stand-ins for what the NMEA parser hands its results to: a track recorder that records every
// fix and a view that counts its timer messages.

#include <string>
#include <vector>

#include "gps/track_sink.hpp"

namespace testing_support {

struct FakeRecorder final : gps::TrackSink {
  struct Point {
    gps::MapPoint position;
    std::int32_t altitudeDm = 0;
    double speedKmh = 0;
    platform::SystemTime utcTime;
  };
  std::string guard{kGuardText};
  std::vector<Point> points;

  std::string_view GuardText() const override { return guard; }
  int AddFix(gps::MapPoint position, std::int32_t altitudeDm, double speedKmh,
             platform::SystemTime const & utcTime) override {
    points.push_back({position, altitudeDm, speedKmh, utcTime});
    return 1;
  }
};

struct FakeView final : gps::ViewWindow {
  int messages = 0;
  unsigned lastTimerId = 0;
  void SendTimerMessage(unsigned timerId) override {
    ++messages;
    lastTimerId = timerId;
  }
};

}  // namespace testing_support
