// qk7 gps: runs the GPS receiver with its reader thread, without the window, and prints its
// status and fix once a second as one JSON object per line. How a user checks a receiver.
#include <csignal>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/text.hpp"
#include "gps/gps_receiver.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/json.hpp"

namespace qk7 {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
}

void Number(std::string & out, double value) { AppendJsonNumber(out, value); }
void Integer(std::string & out, std::int64_t value) { AppendJsonInteger(out, value); }
// The system's 8-bit text (port names, receiver fields) as a JSON string.
void String(std::string & out, std::string_view text) { AppendJsonString(out, platform::ToUtf8(text)); }

void Char(std::string & out, char c) {
  String(out, c == '\0' ? std::string_view{} : std::string_view(&c, 1));
}

void Field(std::string & out, char const * key, double value) {
  out += ", \"";
  out += key;
  out += "\": ";
  Number(out, value);
}

// The fields `qk7 nmea` prints for a fix.
void Fix(std::string & out, gps::GpsFix const & f) {
  out += "{\"lat\": ";
  Number(out, f.position.latitude);
  Field(out, "lon", f.position.longitude);
  Field(out, "speed", f.speedKmh);
  Field(out, "course", f.courseDeg);
  out += ", \"status\": ";
  Char(out, f.status);
  out += ", \"fix_type\": ";
  Char(out, f.fixType);
  out += ", \"quality\": ";
  String(out, f.fixQuality.View());
  out += ", \"sats_used\": ";
  String(out, f.satellitesUsed.View());
  Field(out, "alt", f.altitudeM);
  char time[64];
  auto const & t = f.utcTime;
  std::snprintf(time, sizeof time, "%04u-%02u-%02uT%02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  out += ", \"time\": ";
  String(out, time);
  Field(out, "pdop", f.pdop);
  Field(out, "hdop", f.hdop);
  Field(out, "vdop", f.vdop);
  Field(out, "epe", f.epeM);
  Field(out, "hpe", f.hpeM);
  Field(out, "vpe", f.vpeM);
  out += ", \"satellites\": [";
  bool first = true;
  for (gps::SatelliteSlot const & s : f.satellites) {
    if (s.prn == 0) continue;
    if (!first) out += ", ";
    first = false;
    out += "{\"prn\": ";
    Integer(out, s.prn);
    out += ", \"el\": ";
    Integer(out, s.elevationDeg);
    out += ", \"az\": ";
    Integer(out, s.azimuthDeg);
    out += ", \"snr\": ";
    Integer(out, s.snrDb);
    out += s.used != 0 ? ", \"used\": true}" : ", \"used\": false}";
  }
  out += "], \"remote\": ";
  Char(out, f.remoteCommand);
  out += '}';
}

int RunGps(Args & args) {
  std::string port, speed, secondsText;
  bool missing = false;
  args.TakeOption("--port", port, missing);
  if (missing) return UsageError("gps", "--port needs a port name");
  missing = false;
  args.TakeOption("--speed", speed, missing);
  if (missing || (!speed.empty() && core::ParseDecimal(speed) <= 0))
    return UsageError("gps", "--speed needs a baud rate");
  missing = false;
  bool const limited = args.TakeOption("--seconds", secondsText, missing) || missing;
  int seconds = 0;
  if (limited) {
    auto const r = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    if (missing || r.ec != std::errc{} || r.ptr != secondsText.data() + secondsText.size() ||
        seconds <= 0)
      return UsageError("gps", "--seconds needs a positive whole number");
  }
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("gps");

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  gps::CGpsReceiver receiver;
  receiver.UsePort(port, speed);
  receiver.SetEnabled(true);
  if (!receiver.StartThread()) return kExitFailure;
  receiver.ReleaseNow();

  auto const start = std::chrono::steady_clock::now();
  std::string line;
  for (int t = 1; !limited || t <= seconds; ++t) {
    auto const due = start + std::chrono::seconds(t);
    while (!g_interrupted && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_interrupted) break;
    gps::ReceiverStatus const s = receiver.Status();
    line = "{\"t\": ";
    Integer(line, t);
    line += ", \"state\": ";
    String(line, gps::StateName(s.state));
    line += s.dataValid ? ", \"valid\": true" : ", \"valid\": false";
    line += ", \"step\": ";
    Integer(line, s.stepCode);
    line += ", \"speed\": ";
    Integer(line, s.appliedSpeed);
    line += ", \"port\": ";
    String(line, s.portName);
    line += ", \"fix\": ";
    Fix(line, receiver.Parser().Fix());
    line += "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  receiver.RequestStop();
  receiver.WaitStopped(std::chrono::seconds(3));
  return kExitOk;
}

QK7_COMMAND("gps", "gps [--port PORT] [--speed N] [--seconds S]", RunGps);

}  // namespace
}  // namespace qk7
