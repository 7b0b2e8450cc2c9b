/*
 * Parses one NMEA line at a time into the shared GpsFix. The address selects a handler, and each
 * handler writes its fields and stamps its sentence kind. Anything that calls out of the parser
 * (recorder hand-over, view timer, error files, raw log) is only noted in an Effects value.
 * ParseLine runs dispatch, the seen-flag refresh and the pending log event under the mutex, then
 * Perform acts on the Effects after unlocking. Once an RMC has arrived, GGA stops setting the
 * position and GLL is ignored. Predict extrapolates from the last two fixes and also feeds the
 * heading history.
 */
#include "gps/nmea_parser.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "platform/file.hpp"
#include "platform/message_box.hpp"
#include "platform/sound.hpp"

namespace gps {
namespace {

constexpr double kKnotsToKmh = 1.852;
constexpr double kMinCourseSpeedKmh = 5.0;
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr std::string_view kErrorFile = "\\QM_ERROR.TXT";

enum class Kind : std::uint8_t { None, Rmc, Gsv, Gsa, Gga, Pgrmt, Pgrme, Vtg, Pgrmo, Gll, Qmrem, Pgrmc };

// Talkers whose standard sentences count as GPS ones: GPS, several constellations, GLONASS,
// Galileo and BeiDou (two spellings).
bool IsGnssTalker(std::string_view talker) {
  return talker == "GP" || talker == "GN" || talker == "GL" || talker == "GA" ||
         talker == "GB" || talker == "BD";
}

// The sentence of a line by its address ("$GPRMC," ...); the handlers get the text after it.
Kind Classify(std::string_view line) {
  // Character 6 must be the comma, so the address is exactly five characters. For example,
  // "$GPRMC," gives talker "GP" and type "RMC".
  if (line.size() < 7 || line[0] != '$' || line[6] != ',') return Kind::None;
  std::string_view const address = line.substr(1, 5);
  if (IsGnssTalker(address.substr(0, 2))) {
    std::string_view const type = address.substr(2);
    if (type == "RMC") return Kind::Rmc;
    if (type == "GSV") return Kind::Gsv;
    if (type == "GSA") return Kind::Gsa;
    if (type == "GGA") return Kind::Gga;
    if (type == "VTG") return Kind::Vtg;
    if (type == "GLL") return Kind::Gll;
    return Kind::None;
  }
  if (address == "PGRMT") return Kind::Pgrmt;
  if (address == "PGRME") return Kind::Pgrme;
  if (address == "PGRMO") return Kind::Pgrmo;
  // An LCGLL line is handled exactly like a GNSS GLL.
  if (address == "LCGLL") return Kind::Gll;
  if (address == "QMREM") return Kind::Qmrem;
  if (address == "PGRMC") return Kind::Pgrmc;
  return Kind::None;
}

// Products of received values can overflow even when each value is finite; such a result is
// dropped like a field that does not convert.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

std::size_t Index(Sentence s) { return static_cast<std::size_t>(s); }

// Seconds since midnight; a difference taken across midnight comes out negative.
std::int32_t SecondsOfDay(platform::SystemTime const & t) {
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// Error estimate from a dilution of precision, averaged with the stored one while moving, so a
// sudden improvement shows gradually.
double BlendEstimate(double stored, double fresh, double speedKmh) {
  // Example: stored 20, fresh 10, speed 30 km/h gives 15. A worse value, or any value while at
  // most 4 km/h, is taken as it is.
  return Finite(fresh < stored && speedKmh > 4.0 ? stored / 2 + fresh / 2 : fresh);
}

}  // namespace

NmeaParser::NmeaParser()
    : m_log([] {
        // Runs in the member initializer, so the log path is fixed before the session line is
        // appended.
        std::string home = core::SettingsStore()
                               .GetText("homedir")
                               .value_or(std::string(core::kDefaultHomeDirectory));
        if (!home.empty() && home.back() != '/' && home.back() != '\\') home += '/';  // hand-edited
        return home + "GPSDATA.TXT";
      }()) {
  m_fix.utcTime = platform::UtcTime();
  m_log.Append("$LGS,OPENSESSION");
}

NmeaParser::~NmeaParser() { m_log.Append("$LGS,CLOSESESSION", true); }

// An over-long line returns false before the lock is taken and leaves the fix untouched.
bool NmeaParser::ParseLine(std::string_view raw) {
  std::optional<std::string_view> const prepared = PrepareLine(raw);
  if (!prepared) return false;
  std::string_view const line = *prepared;

  Effects fx;
  bool accepted = false;
  {
    std::lock_guard lock(m_mutex);
    std::uint32_t const now = platform::TickCount();
    accepted = Dispatch(line, now, fx);
    RefreshLocked(now);
    // Exchanged to None so that a marker set once is written once.
    fx.logEvent = std::exchange(m_pendingEvent, LogEvent::None);
    // Copied under the lock because SetPendingLogEvent may overwrite the text while Perform runs.
    if (fx.logEvent == LogEvent::Waypoint) fx.waypointText = m_waypointText;
  }
  Perform(fx, line);
  return accepted;
}

bool NmeaParser::Dispatch(std::string_view line, std::uint32_t now, Effects & fx) {
  Kind const kind = Classify(line);
  if (kind == Kind::None) return false;
  // Skips the seven characters of "$xxxxx,", so field 1 is the first value after the address.
  std::string_view const body = line.substr(7);
  if (kind == Kind::Pgrmc) {
    m_fix.receiverConfiguration.Assign(body);
    return true;
  }
  // Accepted but nothing is read from it.
  if (kind == Kind::Pgrmo) return true;

  NmeaFields const f(body);
  switch (kind) {
    // The enable flag is sampled while dispatching, so a line is logged under the setting in force
    // when it was parsed.
    case Kind::Rmc: fx.logRawRmc = m_logEnabled.load(); return HandleRmc(f, now, fx);
    case Kind::Gsv: HandleGsv(f, fx); return true;
    case Kind::Gsa: HandleGsa(f, now); return true;
    case Kind::Gga: HandleGga(f, fx); return true;
    case Kind::Pgrmt: HandlePgrmt(f); return true;
    case Kind::Pgrme: HandlePgrme(f); return true;
    case Kind::Vtg: HandleVtg(f, now); return true;
    case Kind::Gll: HandleGll(f, now, fx); return true;
    case Kind::Qmrem: return HandleQmrem(f);
    default: return false;
  }
}

void NmeaParser::Stamp(Sentence s, std::uint32_t tick) {
  m_fix.lastSeenTick[Index(s)] = tick;
  m_fix.everSeen[Index(s)] = true;
}

// Unsigned difference, so the window holds across the wrap of the tick count.
bool NmeaParser::SeenWithin(Sentence s, std::uint32_t now) const {
  // Example: last 4294967000, now 100 gives a difference of 396 after the unsigned wrap, so the
  // sentence counts as seen.
  return m_fix.everSeen[Index(s)] && now - m_fix.lastSeenTick[Index(s)] < kSeenWindowMs;
}

void NmeaParser::RefreshSeenFlags() {
  std::lock_guard lock(m_mutex);
  RefreshLocked(platform::TickCount());
}

void NmeaParser::RefreshLocked(std::uint32_t now) {
  // GGA, GLL, VTG, GSA, PGRME, GSV and PGRMT stamp with this value, the tick of the previous
  // refresh, rather than the current line's tick.
  m_fix.refreshTick = now;
  for (std::size_t i = 0; i < kSentenceKinds; ++i)
    m_fix.seen[i] = SeenWithin(static_cast<Sentence>(i), now);
}

void NmeaParser::TakePosition(double latitude, double longitude, std::uint32_t now) {
  // The previous position and fix tick are what Predict and DeriveSpeedFromPositions compare
  // against.
  m_fix.previousPosition = m_fix.position;
  m_fix.position = {latitude, longitude};
  m_fix.previousFixTick = m_fix.fixTick;
  m_fix.fixTick = now;
}

// Copies everything the recorder needs while the lock is held, so Perform can hand it over
// unlocked. Example: 123.4 m becomes 1234 dm.
void NmeaParser::PrepareHandOver(HandOver kind, bool deliver, Effects & fx) const {
  fx.handOver = kind;
  fx.deliver = deliver;
  fx.point = m_fix.position.ToMapPoint();
  fx.altitudeDm = SaturatingInt32(m_fix.altitudeM * 10);
  fx.speedKmh = m_fix.speedKmh;
  fx.utcTime = m_fix.utcTime;
}

bool NmeaParser::HandleRmc(NmeaFields const & f, std::uint32_t now, Effects & fx) {
  Stamp(Sentence::Rmc, now);
  if (ParseTimeField(f[1], m_fix.utcTime)) m_fix.timeText.Assign(f[1]);
  // A status field of two or more characters leaves the stored status unchanged.
  if (f[2].size() < 2) m_fix.status = f[2].empty() ? '\0' : f[2][0];

  double const latitude = ParseLatitude(f[3], f[4]);
  double const longitude = ParseLongitude(f[5], f[6]);
  // A coordinate of 0 means the field did not convert, so a fix needs both coordinates non-zero.
  if (latitude != 0 && longitude != 0) TakePosition(latitude, longitude, now);  // any status

  m_fix.previousSpeedKmh = m_fix.speedKmh;
  // Example: 10 knots gives 18.52 km/h.
  m_fix.speedKmh = Finite(FieldToDouble(f[7]) * kKnotsToKmh);
  m_fix.previousCourseDeg = m_fix.courseDeg;
  // Below walking pace the receiver's course is noise: keep the last one.
  if (m_fix.speedKmh >= kMinCourseSpeedKmh) {
    // The course being replaced enters the history here, then the new course is read from field 8.
    m_fix.smoothedHeading = SmoothHeading(m_fix.headingHistory, m_fix.courseDeg);
    m_fix.courseDeg = FieldToDouble(f[8]);
  }
  ParseDateField(f[9], m_fix.utcTime);
  m_fix.rmcReceived = true;

  PrepareHandOver(HandOver::Rmc, m_fix.status == 'A', fx);
  fx.notifyView = true;
  return true;
}

void NmeaParser::HandleGga(NmeaFields const & f, Effects & fx) {
  Stamp(Sentence::Gga, m_fix.refreshTick);
  double const latitude = ParseLatitude(f[2], f[3]);
  double const longitude = ParseLongitude(f[4], f[5]);
  // Only before the first RMC, and without TakePosition, so the previous position and fix ticks
  // stay as they were.
  if (latitude != 0 && longitude != 0 && !m_fix.rmcReceived)
    m_fix.position = {latitude, longitude};
  m_fix.fixQuality.Assign(f[6]);
  m_fix.satellitesUsed.Assign(f[7]);
  m_fix.altitudeText.Assign(f[9]);
  m_fix.altitudeM = FieldToDouble(f[9]);
  m_fix.altitudeUnit.Assign(f[10]);

  if (!m_fix.rmcReceived) {
    std::string_view const q = m_fix.fixQuality.View();
    // Only GGA quality 1, 2 or 3 is delivered to the recorder.
    PrepareHandOver(HandOver::Gga, q == "1" || q == "2" || q == "3", fx);
  }
}

void NmeaParser::HandleGll(NmeaFields const & f, std::uint32_t now, Effects & fx) {
  if (m_fix.rmcReceived) return;  // RMC drives the fix once it has been seen
  Stamp(Sentence::Gll, m_fix.refreshTick);
  double const latitude = ParseLatitude(f[1], f[2]);
  double const longitude = ParseLongitude(f[3], f[4]);
  std::size_t const timeLength = f[5].size();
  // The old time is kept only when a new one is accepted, since DeriveSpeedFromPositions measures
  // elapsed time between the two.
  if (timeLength >= 6 && timeLength <= 10) {
    m_fix.previousUtcTime = m_fix.utcTime;
    ParseTimeField(f[5], m_fix.utcTime);
    m_fix.timeText.Assign(f[5]);
  }
  m_fix.status = f[6].empty() ? '\0' : f[6][0];
  // A non-'A' status updates time and status but neither the position nor the speed.
  if (m_fix.status != 'A') return;

  if (latitude != 0 && longitude != 0) TakePosition(latitude, longitude, now);
  if (!m_fix.vtgReceived) DeriveSpeedFromPositions();
  PrepareHandOver(HandOver::Gll, true, fx);
}

// Speed and course from the last two positions and the time between them, for receivers that
// send neither RMC nor VTG.
void NmeaParser::DeriveSpeedFromPositions() {
  GeoPosition const & p1 = m_fix.previousPosition;
  GeoPosition const & p2 = m_fix.position;
  double const phi1 = p1.latitude * kDegToRad;
  double const phi2 = p2.latitude * kDegToRad;
  double const deltaLambda = (p1.longitude - p2.longitude) * kDegToRad;
  // Rounding can push the cosine of a zero angle just above 1.
  double const cosine = std::clamp(
      std::cos(phi1) * std::cos(phi2) * std::cos(deltaLambda) + std::sin(phi1) * std::sin(phi2),
      -1.0, 1.0);
  // acos gives radians; they are converted to degrees and then multiplied by 111.19492664 km per
  // degree.
  double const distanceKm = std::acos(cosine) * kRadToDeg * 111.19492664;

  double const east = (p1.longitude - p2.longitude) * 0.68;
  double const north = p2.latitude - p1.latitude;
  double const h = std::sqrt(east * east + north * north);
  double const a = h != 0 ? std::asin(std::clamp(north / h, -1.0, 1.0)) * kRadToDeg : 0.0;
  // east is positive when the longitude decreased. Due north gives a = 90 and 270 + 90 = 360,
  // which wraps to 0. Due east gives a = 0 and 90 - 0 = 90. Due south gives 270 - 90 = 180.
  double const bearing = east < 0 ? 90 - a : 270 + a;

  std::int32_t elapsed = SecondsOfDay(m_fix.utcTime) - SecondsOfDay(m_fix.previousUtcTime);
  // The clamp covers a repeated second and the negative difference across midnight.
  if (elapsed < 1) elapsed = 1;
  // Example: 0.01 km in 2 s is 5 m/s, which is 18 km/h.
  double const v = distanceKm * 1000 / elapsed * 3.6;
  if (v < 1.0) {
    m_fix.speedKmh = 0;
    return;
  }
  m_fix.speedKmh = v;
  // Between 1 and 3 km/h the speed is set but the course is kept.
  if (v >= 3.0) m_fix.courseDeg = std::fmod(bearing, 360.0);
}

void NmeaParser::HandleVtg(NmeaFields const & f, std::uint32_t now) {
  Stamp(Sentence::Vtg, m_fix.refreshTick);
  // The VTG course is used only while no RMC has been seen within the window. It is gated by the
  // speed from before this line.
  if (!SeenWithin(Sentence::Rmc, now)) {
    m_fix.previousCourseDeg = m_fix.courseDeg;
    if (m_fix.speedKmh >= kMinCourseSpeedKmh) m_fix.courseDeg = FieldToDouble(f[1]);
  }
  m_fix.previousSpeedKmh = m_fix.speedKmh;
  // Field 5 is knots and field 7 is km/h; the larger wins. Example: "10" and "18.5" give 18.52.
  m_fix.speedKmh = std::max(Finite(FieldToDouble(f[5]) * kKnotsToKmh), FieldToDouble(f[7]));
  m_fix.vtgReceived = true;
}

void NmeaParser::HandleGsa(NmeaFields const & f, std::uint32_t now) {
  Stamp(Sentence::Gsa, m_fix.refreshTick);
  m_fix.fixType = f[2].empty() ? '\0' : f[2][0];
  // Used flags are rebuilt from scratch each time, matching the PRNs against slots that GSV
  // filled.
  for (SatelliteSlot & slot : m_fix.satellites) slot.used = 0;
  for (std::size_t i = 3; i <= 14; ++i) {
    std::int32_t const prn = FieldToInt(f[i]);
    if (prn == 0) continue;  // an empty field names no satellite, not the empty slots
    for (SatelliteSlot & slot : m_fix.satellites)
      if (slot.prn == prn) slot.used = 1;
  }
  m_fix.pdop = FieldToDouble(f[15]);
  m_fix.hdop = FieldToDouble(f[16]);
  m_fix.vdop = FieldToDouble(f[17]);

  if (SeenWithin(Sentence::Pgrme, now)) return;  // the receiver's own estimates win
  double const scale = m_fix.fixType == '2' ? 2.4 : 1.0;
  // Example: a 3D fix with PDOP 2 gives a fresh estimate of 20 m.
  m_fix.epeM = BlendEstimate(m_fix.epeM, m_fix.pdop * 10 * scale, m_fix.speedKmh);
  m_fix.hpeM = BlendEstimate(m_fix.hpeM, m_fix.hdop * 9 * scale, m_fix.speedKmh);
  m_fix.vpeM = BlendEstimate(m_fix.vpeM, m_fix.vdop * 9 * scale, m_fix.speedKmh);
}

void NmeaParser::HandlePgrme(NmeaFields const & f) {
  Stamp(Sentence::Pgrme, m_fix.refreshTick);
  m_fix.hpeM = FieldToDouble(f[1]);
  m_fix.vpeM = FieldToDouble(f[3]);
  m_fix.epeM = FieldToDouble(f[5]);
}

void NmeaParser::HandleGsv(NmeaFields const & f, Effects & fx) {
  Stamp(Sentence::Gsv, m_fix.refreshTick);
  std::int32_t const message = FieldToInt(f[2]);
  // Message 2 fills slots 4 to 7 from fields 4 to 19.
  if (message < 1 || message > 3) {
    fx.gsvError = true;  // the table has room for three messages only
    return;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    SatelliteSlot & slot = m_fix.satellites[4 * (message - 1) + i];
    slot.prn = FieldToInt(f[4 + 4 * i]);
    slot.elevationDeg = FieldToInt(f[5 + 4 * i]);
    slot.azimuthDeg = FieldToInt(f[6 + 4 * i]);
    slot.snrDb = FieldToInt(f[7 + 4 * i]);
  }
}

void NmeaParser::HandlePgrmt(NmeaFields const & f) {
  Stamp(Sentence::Pgrmt, m_fix.refreshTick);
  auto first = [](std::string_view field) { return field.empty() ? '\0' : field[0]; };
  ReceiverSelfTest & t = m_fix.selfTest;
  m_fix.receiverName.Assign(f[1]);
  t.romChecksum = first(f[2]);
  t.receiverFailure = first(f[3]);
  t.storedDataLost = first(f[4]);
  t.clockLost = first(f[5]);
  t.oscillatorDrift = first(f[6]);
  t.dataCollection = first(f[7]);
  t.boardTemperature = FieldToInt(f[8]);
  t.configurationData = first(f[9]);
  // Only the ROM checksum, receiver failure and oscillator drift flags decide health.
  t.healthy = t.romChecksum == 'P' && t.receiverFailure == 'P' && t.oscillatorDrift == 'P';
}

bool NmeaParser::HandleQmrem(NmeaFields const & f) {
  // A wrong code returns false and leaves the fix unchanged.
  if (f[1] != kRemoteAccessCode) return false;
  m_fix.remoteCommand = f[2].empty() ? '\0' : f[2][0];
  m_fix.remoteTick = m_fix.refreshTick;
  return true;
}

void NmeaParser::Perform(Effects const & fx, std::string_view line) {
  if (fx.logRawRmc) m_log.Append(line);

  // Loaded once, so attaching another recorder meanwhile cannot split a single hand-over.
  TrackSink * const recorder = m_recorder.load();
  if (fx.handOver != HandOver::None && recorder != nullptr) {
    // GuardIntact is checked before each hand-over. A failure reports by beep and error file for
    // GLL, and by message box for RMC and GGA.
    if (!GuardIntact(*recorder)) {
      // A damaged recorder is never called; parsing goes on.
      if (fx.handOver == HandOver::Gll) {
        platform::DefaultBeep();
        platform::AppendRootLog(kErrorFile, "$DEBUG: 001 ATP ERROR");
      } else {
        platform::ShowMessageBox(fx.handOver == HandOver::Rmc
                                     ? "Class Member overwrite! [::GPRMC()]"
                                     : "Class Member overwrite! [::GPGGA()]",
                                 "QM Fatal Error:", platform::mb::kIconStop);
      }
    } else if (fx.deliver) {
      recorder->AddFix(fx.point, fx.altitudeDm, fx.speedKmh, fx.utcTime);
    }
  }

  if (fx.notifyView) {
    if (ViewWindow * const view = m_view.load()) view->SendTimerMessage(ViewWindow::kGpsTimerId);
  }

  if (fx.gsvError) {
    platform::DefaultBeep();
    platform::AppendRootLog(kErrorFile, "GPGSV-ERROR");
    if (line.size() > 256) platform::AppendRootLog(kErrorFile, "GPGSV, LEN>256");
    platform::AppendRootLog(kErrorFile, line);
  }

  // Written last, after the raw RMC line of the same parse.
  if (fx.logEvent != LogEvent::None) WriteLogEvent(fx.logEvent, fx.waypointText.View());
}

void NmeaParser::WriteLogEvent(LogEvent event, std::string_view waypointText) {
  switch (event) {
    case LogEvent::Crossroad: m_log.Append("$LGS,CROSSROAD"); break;
    case LogEvent::GasStation: m_log.Append("$LGS,GASSSTATION"); break;
    case LogEvent::Waypoint: {
      std::string marker = "$LGS,WAYPOINT3:";
      marker += waypointText;
      m_log.Append(marker);
      break;
    }
    case LogEvent::CityStartEnd: m_log.Append("$LGS,CITY START/END"); break;
    case LogEvent::Building: m_log.Append("$LGS,BUILDING"); break;
    case LogEvent::None: break;
  }
}

void NmeaParser::SetPendingLogEvent(LogEvent event, std::string_view waypointText) {
  std::lock_guard lock(m_mutex);
  // An event not yet written is replaced, so only the latest one reaches the log.
  m_pendingEvent = event;
  m_waypointText.Assign(waypointText);
}

GpsFix NmeaParser::Fix() const {
  std::lock_guard lock(m_mutex);
  return m_fix;
}

// Changes the fix: it may reset the previous position and it pushes one heading into the history
// on every call.
Prediction NmeaParser::Predict(std::uint32_t nowTick) {
  std::lock_guard lock(m_mutex);
  GpsFix & fix = m_fix;
  double dLat = fix.position.latitude - fix.previousPosition.latitude;
  double dLon = fix.position.longitude - fix.previousPosition.longitude;
  // A change of more than 0.5 degrees in either coordinate counts as a jump.
  if (std::fabs(dLat) > 0.5 || std::fabs(dLon) > 0.5) {
    // A jump, not a movement: do not extrapolate it.
    fix.previousPosition = fix.position;
    dLat = 0;
    dLon = 0;
  }

  double z = 1;
  double t = 1;
  if (fix.previousSpeedKmh != 0) {
    // Example: speeds 50 then 60 give z = 1.2 and t = 1 - 1.2 / 50 = 0.976.
    z = fix.speedKmh / fix.previousSpeedKmh;
    t = 1 - z / fix.previousSpeedKmh;
  }

  // Signed tick differences: a tick before the fix extrapolates backwards instead of wrapping.
  auto const sinceFix = static_cast<std::int32_t>(nowTick - fix.fixTick);
  auto const fixInterval = static_cast<std::int32_t>(fix.fixTick - fix.previousFixTick);
  // Example: 500 ms since a fix that came 1000 ms after the one before gives f = 0.5. A zero
  // interval gives f = 1.
  double const f = fixInterval == 0 ? 1.0 : double(sinceFix) / fixInterval;

  GeoPosition predicted{fix.position.latitude + f * z * dLat,
                        fix.position.longitude + f * z * dLon};
  // Extreme speed ratios overflow; then the best guess is where the vehicle was last seen.
  if (!std::isfinite(predicted.latitude) || !std::isfinite(predicted.longitude))
    predicted = fix.position;
  fix.predictedPosition = predicted.ToMapPoint();

  double dc = fix.courseDeg - fix.previousCourseDeg;
  // Example: a course of 10 after 350 gives -340, which becomes +20.
  if (dc > 180) dc -= 360;
  if (dc < -180) dc += 360;
  if (dc > -1.5 && dc < 1.5) dc = 0;
  // With f = 0.5, t = 0.976 and dc = 20 this gives 350 + 15.6 = 365.6. The result may leave 0 to
  // 360; SmoothHeading wraps it.
  fix.predictedHeadingDeg = fix.previousCourseDeg + (f + 0.3) * t * dc;
  if (!std::isfinite(fix.predictedHeadingDeg)) fix.predictedHeadingDeg = fix.previousCourseDeg;
  fix.smoothedHeading = SmoothHeading(fix.headingHistory, fix.predictedHeadingDeg);
  return {fix.predictedPosition, fix.predictedHeadingDeg, fix.smoothedHeading};
}

}  // namespace gps
