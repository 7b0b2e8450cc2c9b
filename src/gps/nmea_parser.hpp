#pragma once
// The NMEA sentence parser: turns each checked line from the receiver into updates of the
// GpsFix, hands valid fixes to the track recorder, tells the main view after each RMC, writes
// the raw-data log and predicts position and heading between fixes.
//
// Threads: the reader thread calls ParseLine (one thread at a time); the interface thread reads
// the fix, predicts, attaches its recorder and view and sets log events at any time. Every
// access to the fix goes through one mutex, so a reader always sees the complete state after
// some line, never a half-written one. The recorder, the view, message boxes and files are
// called after the mutex is released, so a view that reads the fix while it handles the
// timer message does not wait on the parser.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "gps/gps_fix.hpp"
#include "gps/heading_smoother.hpp"
#include "gps/nmea_text.hpp"
#include "gps/raw_data_log.hpp"
#include "gps/track_sink.hpp"

namespace gps {

struct Prediction {
  MapPoint position;
  double headingDeg = 0;
  std::int32_t smoothedHeading = 0;  // tenths of a degree
};

// Raw-data log events the user marks on the road.
enum class LogEvent : std::int32_t {
  None = 0,
  Crossroad = 1,
  GasStation = 2,
  Waypoint = 3,
  CityStartEnd = 4,
  Building = 5
};

class NmeaParser {
public:
  // The code a remote control must send in the first field of "$QMREM".
  static constexpr std::string_view kRemoteAccessCode = "731";
  static constexpr std::uint32_t kSeenWindowMs = 5000;

  // Takes the time from the device clock, the home directory from the settings ("homedir")
  // and opens the raw-data log session.
  NmeaParser();
  // Closes the session and writes the raw-data log out.
  ~NmeaParser();
  NmeaParser(NmeaParser const &) = delete;
  NmeaParser & operator=(NmeaParser const &) = delete;

  // One line whose checksum passed; true when it was understood and accepted.
  bool ParseLine(std::string_view line);

  static bool VerifyChecksum(std::string_view line) { return gps::VerifyChecksum(line); }
  static void AppendChecksum(std::string & line) { gps::AppendChecksum(line); }

  // Recomputes the seen flags against the device tick (also done after every line).
  void RefreshSeenFlags();
  // Predicted position and heading at `nowTick`; also stored in the fix.
  Prediction Predict(std::uint32_t nowTick);

  void AttachTrackRecorder(TrackSink * recorder) { m_recorder.store(recorder); }
  void AttachViewWindow(ViewWindow * view) { m_view.store(view); }
  // Raw RMC sentences go to the raw-data log while enabled ("cfgAutoSaveTrack" 2).
  void SetLogEnabled(bool enabled) { m_logEnabled.store(enabled); }
  // The marker is written after the next parsed line; `waypointText` follows a waypoint marker.
  void SetPendingLogEvent(LogEvent event, std::string_view waypointText = {});

  // A consistent copy of the fix.
  GpsFix Fix() const;
  // Calls `fn` with the fix under the parser's lock (reading without a copy).
  template <class Fn> decltype(auto) ReadFix(Fn && fn) const {
    std::lock_guard lock(m_mutex);
    return fn(static_cast<GpsFix const &>(m_fix));
  }
  // Changes the fix under the parser's lock (the view's simulation mode).
  template <class Fn> void ModifyFix(Fn && fn) {
    std::lock_guard lock(m_mutex);
    fn(m_fix);
  }
  std::string const & RawDataLogPath() const { return m_log.Path(); }

private:
  enum class HandOver : std::uint8_t { None, Rmc, Gga, Gll };
  // What a line asks for beyond the fix: done once the lock is released.
  struct Effects {
    HandOver handOver = HandOver::None;
    bool deliver = false;  // guard intact: hand over (RMC needs status 'A', GGA quality 1-3)
    MapPoint point;
    std::int32_t altitudeDm = 0;
    double speedKmh = 0;
    platform::SystemTime utcTime;
    bool notifyView = false;
    bool logRawRmc = false;
    bool gsvError = false;
    LogEvent logEvent = LogEvent::None;
    FixedText<127> waypointText;
  };

  bool Dispatch(std::string_view line, std::uint32_t now, Effects & fx);
  bool HandleRmc(NmeaFields const & f, std::uint32_t now, Effects & fx);
  void HandleGga(NmeaFields const & f, Effects & fx);
  void HandleGll(NmeaFields const & f, std::uint32_t now, Effects & fx);
  void HandleVtg(NmeaFields const & f, std::uint32_t now);
  void HandleGsa(NmeaFields const & f, std::uint32_t now);
  void HandlePgrme(NmeaFields const & f);
  void HandleGsv(NmeaFields const & f, Effects & fx);
  void HandlePgrmt(NmeaFields const & f);
  bool HandleQmrem(NmeaFields const & f);
  void DeriveSpeedFromPositions();

  void Stamp(Sentence s, std::uint32_t tick);
  bool SeenWithin(Sentence s, std::uint32_t now) const;
  void RefreshLocked(std::uint32_t now);
  void TakePosition(double latitude, double longitude, std::uint32_t now);
  void PrepareHandOver(HandOver kind, bool deliver, Effects & fx) const;
  void Perform(Effects const & fx, std::string_view line);
  void WriteLogEvent(LogEvent event, std::string_view waypointText);

  mutable std::mutex m_mutex;
  GpsFix m_fix;                       // guarded by m_mutex
  LogEvent m_pendingEvent = LogEvent::None;  // guarded by m_mutex
  FixedText<127> m_waypointText;      // guarded by m_mutex

  std::atomic<TrackSink *> m_recorder{nullptr};
  std::atomic<ViewWindow *> m_view{nullptr};
  std::atomic<bool> m_logEnabled{false};
  RawDataLog m_log;  // the parsing thread's (and the constructor's and destructor's) only
};

}  // namespace gps
