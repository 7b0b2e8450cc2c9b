#pragma once
// What the parser hands its results to: the track recorder (every valid fix) and the main view
// (a synchronous timer message after every RMC). Both are attached by the view and not owned.

#include <cstdint>
#include <string_view>

#include "gps/gps_fix.hpp"
#include "platform/clock.hpp"

namespace gps {

// The track recorder's side of the hand-over.
class TrackSink {
public:
  // The recorder carries this text; the parser compares the first 14 characters before every
  // hand-over and refuses to call a recorder whose copy was overwritten.
  static constexpr std::string_view kGuardText = "QM-SAFECLASSID";

  virtual ~TrackSink() = default;
  virtual std::string_view GuardText() const = 0;
  // One valid fix; 1 when the recorder took it (or started a new track with it), 0 otherwise.
  virtual int AddFix(MapPoint position, std::int32_t altitudeDm, double speedKmh,
                     platform::SystemTime const & utcTime) = 0;
};

inline bool GuardIntact(TrackSink const & sink) {
  return sink.GuardText().substr(0, TrackSink::kGuardText.size()) == TrackSink::kGuardText;
}

// The main view: receives the timer message with identifier 1 after each RMC and redraws on
// it, while the reader thread waits.
class ViewWindow {
public:
  static constexpr unsigned kGpsTimerId = 1;
  virtual ~ViewWindow() = default;
  virtual void SendTimerMessage(unsigned timerId) = 0;
};

}  // namespace gps
