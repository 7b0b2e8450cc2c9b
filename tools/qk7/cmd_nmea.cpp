// qk7 nmea: replays a receiver log through checksum verification and the NMEA parser, as the
// reader thread does, and prints the fix after each accepted line as one JSON object per line.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "gps/nmea_parser.hpp"
#include "platform/clock.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

// The simulated device: ten minutes of uptime at 2000-01-01 00:00:00 UTC, 100 ms per line.
constexpr std::uint32_t kStartTick = 600000;
constexpr std::int64_t kStartUnixMs = 946684800000;
constexpr std::chrono::milliseconds kTickPerLine{100};
// The reader thread's line buffer holds 255 characters; a longer line is cut there.
constexpr std::size_t kReaderLineLength = 255;

// Output gathered in a large buffer and written in blocks.
class JsonWriter {
public:
  explicit JsonWriter(std::FILE * out) : m_out(out) { m_text.reserve(kBlock + 4096); }
  ~JsonWriter() { Flush(); }
  JsonWriter(JsonWriter const &) = delete;
  JsonWriter & operator=(JsonWriter const &) = delete;

  void Raw(std::string_view text) { m_text += text; }
  void Key(std::string_view key) {
    m_text += m_first ? "\"" : ", \"";
    m_first = false;
    m_text += key;
    m_text += "\": ";
  }
  // Shortest text that reads back as the same value (the fix never holds NaN or infinity).
  void Number(double value) {
    char buffer[32];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
  }
  void Integer(std::int64_t value) {
    char buffer[24];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
  }
  // The system's 8-bit text as a JSON string.
  void String(std::string_view text) {
    for (char const c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        Escaped(platform::ToUtf8(text));
        return;
      }
    }
    Escaped(text);
  }
  void Char(char c) { String(c == '\0' ? std::string_view{} : std::string_view(&c, 1)); }
  void BeginObject() {
    m_text += '{';
    m_first = true;
  }
  void EndLine() {
    m_text += "}\n";
    if (m_text.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!m_text.empty()) std::fwrite(m_text.data(), 1, m_text.size(), m_out);
    m_text.clear();
  }
  bool First() const { return m_first; }
  void SetFirst(bool first) { m_first = first; }

private:
  static constexpr std::size_t kBlock = 1 << 16;

  void Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    m_text += '"';
    for (char const c : text) {
      auto const u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        m_text += '\\';
        m_text += c;
      } else if (u < 0x20 || u == 0x7F) {
        m_text += "\\u00";
        m_text += kHex[u >> 4];
        m_text += kHex[u & 0xF];
      } else {
        m_text += c;
      }
    }
    m_text += '"';
  }

  std::FILE * m_out;
  std::string m_text;
  bool m_first = true;
};

void Padded(std::string & out, unsigned value, int width) {
  char buffer[8];
  auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (auto n = result.ptr - buffer; n < width; ++n) out += '0';
  out.append(buffer, result.ptr);
}

std::string TimeText(platform::SystemTime const & t) {
  std::string s;
  Padded(s, t.year, 4);
  s += '-';
  Padded(s, t.month, 2);
  s += '-';
  Padded(s, t.day, 2);
  s += 'T';
  Padded(s, t.hour, 2);
  s += ':';
  Padded(s, t.minute, 2);
  s += ':';
  Padded(s, t.second, 2);
  return s;
}

// The address of a sentence without "$": up to the first comma or checksum.
std::string_view Address(std::string_view line) {
  line = line.substr(0, line.find_first_of("\r\n"));
  std::size_t const start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  if (line.starts_with('$') || line.starts_with('!')) line.remove_prefix(1);
  return line.substr(0, std::min(line.find_first_of(",*"), std::size_t{16}));
}

void PrintFix(JsonWriter & w, std::uint64_t number, std::string_view line, bool accepted,
              gps::GpsFix const & fix) {
  w.BeginObject();
  w.Key("n");
  w.Integer(static_cast<std::int64_t>(number));
  w.Key("type");
  w.String(Address(line));
  if (!accepted) {
    w.Key("accepted");
    w.Raw("false");
  }
  w.Key("lat");
  w.Number(fix.position.latitude);
  w.Key("lon");
  w.Number(fix.position.longitude);
  w.Key("speed");
  w.Number(fix.speedKmh);
  w.Key("course");
  w.Number(fix.courseDeg);
  w.Key("status");
  w.Char(fix.status);
  w.Key("fix_type");
  w.Char(fix.fixType);
  w.Key("quality");
  w.String(fix.fixQuality.View());
  w.Key("sats_used");
  w.String(fix.satellitesUsed.View());
  w.Key("alt");
  w.Number(fix.altitudeM);
  w.Key("time");
  w.String(TimeText(fix.utcTime));
  w.Key("pdop");
  w.Number(fix.pdop);
  w.Key("hdop");
  w.Number(fix.hdop);
  w.Key("vdop");
  w.Number(fix.vdop);
  w.Key("epe");
  w.Number(fix.epeM);
  w.Key("hpe");
  w.Number(fix.hpeM);
  w.Key("vpe");
  w.Number(fix.vpeM);
  w.Key("satellites");
  w.Raw("[");
  bool firstSatellite = true;
  for (gps::SatelliteSlot const & s : fix.satellites) {
    if (s.prn == 0) continue;
    if (!firstSatellite) w.Raw(", ");
    firstSatellite = false;
    w.BeginObject();
    w.Key("prn");
    w.Integer(s.prn);
    w.Key("el");
    w.Integer(s.elevationDeg);
    w.Key("az");
    w.Integer(s.azimuthDeg);
    w.Key("snr");
    w.Integer(s.snrDb);
    w.Key("used");
    w.Raw(s.used != 0 ? "true" : "false");
    w.Raw("}");
    w.SetFirst(false);
  }
  w.Raw("]");
  w.Key("remote");
  w.Char(fix.remoteCommand);
  w.EndLine();
}

void PrintPrediction(JsonWriter & w, std::uint32_t tick, gps::Prediction const & p) {
  w.BeginObject();
  w.Key("predict");
  w.Integer(tick);
  w.Key("lat");
  w.Number(p.position.y / gps::kMapUnitsPerDegree);
  w.Key("lon");
  w.Number(p.position.x / gps::kMapUnitsPerDegree);
  w.Key("x");
  w.Integer(p.position.x);
  w.Key("y");
  w.Integer(p.position.y);
  w.Key("heading");
  w.Number(p.headingDeg);
  w.Key("smoothed_heading");
  w.Integer(p.smoothedHeading);
  w.EndLine();
}

struct Replay {
  gps::NmeaParser & parser;
  JsonWriter & out;
  platform::ManualClock * clock;  // null with --realtime
  bool all = false;
  std::uint64_t number = 0;

  void Line(std::string_view line) {
    ++number;
    bool const accepted = gps::VerifyChecksum(line) && parser.ParseLine(line);
    if (accepted || all) PrintFix(out, number, line, accepted, parser.Fix());
    if (clock != nullptr) clock->Advance(kTickPerLine);
  }
};

// Splits the input into lines as the reader thread assembles them from the port.
bool ReplayStream(std::FILE * in, Replay & replay) {
  std::string line;
  line.reserve(kReaderLineLength);
  std::string block(1 << 16, '\0');
  for (;;) {
    std::size_t const n = std::fread(block.data(), 1, block.size(), in);
    for (std::size_t i = 0; i < n; ++i) {
      char const c = block[i];
      if (line.size() >= kReaderLineLength) {  // full: the byte is dropped, the line ends
        replay.Line(line);
        line.clear();
        continue;
      }
      line += c;
      if (c == '\n') {
        replay.Line(line);
        line.clear();
      }
    }
    if (n < block.size()) break;
  }
  if (!line.empty()) replay.Line(line);  // a silent port ends the last line too
  return std::ferror(in) == 0;
}

std::optional<std::uint32_t> ParseTick(std::string const & text) {
  std::uint32_t value = 0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int RunNmea(Args & args) {
  bool const all = args.TakeFlag("--all");
  bool const realtime = args.TakeFlag("--realtime");
  std::string predictText;
  bool missing = false;
  bool const predict = args.TakeOption("--predict", predictText, missing);
  if (missing) return UsageError("nmea", "--predict needs a tick");
  std::optional<std::uint32_t> predictTick;
  if (predict && !(predictTick = ParseTick(predictText)))
    return UsageError("nmea", "--predict needs a tick in milliseconds");
  if (!args.OnlyPositional() || args.Positional().size() != 1)
    return UsageError("nmea", "needs one log file or -");

  std::string const & path = args.Positional()[0];
  std::FILE * in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    std::cerr << "qk7 nmea: cannot open " << path << "\n";
    return kExitFailure;
  }

  platform::ManualClock clock(kStartTick, kStartUnixMs);
  std::optional<platform::ScopedClock> scope;
  if (!realtime) scope.emplace(clock);

  bool ok = true;
  {
    gps::NmeaParser parser;
    JsonWriter out(stdout);
    Replay replay{parser, out, realtime ? nullptr : &clock, all};
    ok = ReplayStream(in, replay);
    if (predictTick) PrintPrediction(out, *predictTick, parser.Predict(*predictTick));
  }
  if (in != stdin) std::fclose(in);
  if (!ok) {
    std::cerr << "qk7 nmea: cannot read " << path << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

QK7_COMMAND("nmea", "nmea FILE|- [--all] [--realtime] [--predict TICK]", RunNmea);

}  // namespace
}  // namespace qk7
