// qk7 nmea: replays a receiver log through checksum verification and the NMEA parser, as the
// reader thread does, and prints the fix after each accepted line as one JSON object per line.
#include <array>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "gps/nmea_parser.hpp"
#include "platform/clock.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/json.hpp"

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
  explicit JsonWriter(std::FILE * out) : m_out(out) { m_text.reserve(kBlock + 8192); }
  ~JsonWriter() { Flush(); }
  JsonWriter(JsonWriter const &) = delete;
  JsonWriter & operator=(JsonWriter const &) = delete;

  void Raw(std::string_view text) { m_text.append(text); }
  // Shortest text that reads back as the same value (the fix never holds NaN or infinity).
  void Number(double value) { AppendJsonNumber(m_text, value); }
  void Integer(std::int64_t value) { AppendJsonInteger(m_text, value); }
  // The system's 8-bit text as a JSON string.
  void String(std::string_view text) {
    bool plain = true;
    for (char const c : text) {
      auto const u = static_cast<unsigned char>(c);
      if (u >= 0x80) {
        Escaped(platform::ToUtf8(text));
        return;
      }
      plain = plain && u >= 0x20 && u != 0x7F && c != '"' && c != '\\';
    }
    if (plain) {
      m_text += '"';
      m_text.append(text);
      m_text += '"';
      return;
    }
    Escaped(text);
  }
  void Char(char c) { String(c == '\0' ? std::string_view{} : std::string_view(&c, 1)); }
  void EndLine() {
    m_text += "}\n";
    if (m_text.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!m_text.empty()) std::fwrite(m_text.data(), 1, m_text.size(), m_out);
    m_text.clear();
  }

private:
  static constexpr std::size_t kBlock = 1 << 16;

  void Escaped(std::string_view utf8) { AppendJsonString(m_text, utf8); }

  std::FILE * m_out;
  std::string m_text;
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
  std::size_t begin = 0;
  while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
  if (begin < line.size() && (line[begin] == '$' || line[begin] == '!')) ++begin;
  std::size_t end = begin;
  while (end < line.size() && end - begin < 16 && line[end] != ',' && line[end] != '*' &&
         line[end] != '\r' && line[end] != '\n')
    ++end;
  return line.substr(begin, end - begin);
}

void AppendInteger(std::string & out, std::int32_t value) {
  char buffer[16];
  auto const result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Prints the fix as one JSON line. Most of a fix stays the same from line to line, so the text
// of each number, the time and the sky view is kept and reused while its value is unchanged.
class FixPrinter {
public:
  explicit FixPrinter(JsonWriter & out) : m_out(out) {}

  void Print(std::uint64_t number, std::string_view line, bool accepted, gps::GpsFix const & fix) {
    JsonWriter & w = m_out;
    w.Raw("{\"n\": ");
    w.Integer(static_cast<std::int64_t>(number));
    w.Raw(", \"type\": ");
    w.String(Address(line));
    if (!accepted) w.Raw(", \"accepted\": false");
    Number(", \"lat\": ", 0, fix.position.latitude);
    Number(", \"lon\": ", 1, fix.position.longitude);
    Number(", \"speed\": ", 2, fix.speedKmh);
    Number(", \"course\": ", 3, fix.courseDeg);
    w.Raw(", \"status\": ");
    w.Char(fix.status);
    w.Raw(", \"fix_type\": ");
    w.Char(fix.fixType);
    w.Raw(", \"quality\": ");
    w.String(fix.fixQuality.View());
    w.Raw(", \"sats_used\": ");
    w.String(fix.satellitesUsed.View());
    Number(", \"alt\": ", 4, fix.altitudeM);
    w.Raw(", \"time\": \"");
    if (!m_timeValid || !(fix.utcTime == m_time)) {
      m_time = fix.utcTime;
      m_timeText = TimeText(fix.utcTime);
      m_timeValid = true;
    }
    w.Raw(m_timeText);
    w.Raw("\"");
    Number(", \"pdop\": ", 5, fix.pdop);
    Number(", \"hdop\": ", 6, fix.hdop);
    Number(", \"vdop\": ", 7, fix.vdop);
    Number(", \"epe\": ", 8, fix.epeM);
    Number(", \"hpe\": ", 9, fix.hpeM);
    Number(", \"vpe\": ", 10, fix.vpeM);
    w.Raw(", \"satellites\": ");
    Satellites(fix.satellites);
    w.Raw(", \"remote\": ");
    w.Char(fix.remoteCommand);
    w.EndLine();
  }

private:
  struct CachedNumber {
    double value = 0;
    bool valid = false;
    std::array<char, 32> text{};
    std::size_t size = 0;
  };

  void Number(std::string_view key, std::size_t slot, double value) {
    CachedNumber & c = m_numbers[slot];
    // Bitwise, so that 0 and -0 keep their own texts.
    if (!c.valid || std::memcmp(&c.value, &value, sizeof value) != 0) {
      auto const result = std::to_chars(c.text.data(), c.text.data() + c.text.size(), value);
      c.size = static_cast<std::size_t>(result.ptr - c.text.data());
      c.value = value;
      c.valid = true;
    }
    m_out.Raw(key);
    m_out.Raw({c.text.data(), c.size});
  }

  void Satellites(std::array<gps::SatelliteSlot, gps::kSatelliteSlots> const & slots) {
    if (!m_skyValid || std::memcmp(&slots, &m_sky, sizeof slots) != 0) {
      m_sky = slots;
      m_skyValid = true;
      m_skyText.clear();
      m_skyText += '[';
      for (gps::SatelliteSlot const & s : slots) {
        if (s.prn == 0) continue;
        if (m_skyText.size() > 1) m_skyText += ", ";
        m_skyText += "{\"prn\": ";
        AppendInteger(m_skyText, s.prn);
        m_skyText += ", \"el\": ";
        AppendInteger(m_skyText, s.elevationDeg);
        m_skyText += ", \"az\": ";
        AppendInteger(m_skyText, s.azimuthDeg);
        m_skyText += ", \"snr\": ";
        AppendInteger(m_skyText, s.snrDb);
        m_skyText += s.used != 0 ? ", \"used\": true}" : ", \"used\": false}";
      }
      m_skyText += "]";
    }
    m_out.Raw(m_skyText);
  }

  JsonWriter & m_out;
  std::array<CachedNumber, 11> m_numbers{};
  platform::SystemTime m_time;
  std::string m_timeText;
  bool m_timeValid = false;
  std::array<gps::SatelliteSlot, gps::kSatelliteSlots> m_sky{};
  std::string m_skyText;
  bool m_skyValid = false;
};

void PrintPrediction(JsonWriter & w, std::uint32_t tick, gps::Prediction const & p) {
  w.Raw("{\"predict\": ");
  w.Integer(tick);
  w.Raw(", \"lat\": ");
  w.Number(p.position.y / gps::kMapUnitsPerDegree);
  w.Raw(", \"lon\": ");
  w.Number(p.position.x / gps::kMapUnitsPerDegree);
  w.Raw(", \"x\": ");
  w.Integer(p.position.x);
  w.Raw(", \"y\": ");
  w.Integer(p.position.y);
  w.Raw(", \"heading\": ");
  w.Number(p.headingDeg);
  w.Raw(", \"smoothed_heading\": ");
  w.Integer(p.smoothedHeading);
  w.EndLine();
}

struct Replay {
  gps::NmeaParser & parser;
  FixPrinter & out;
  platform::ManualClock * clock;  // null with --realtime
  bool all = false;
  std::uint64_t number = 0;

  void Line(std::string_view line) {
    ++number;
    bool const accepted = gps::VerifyChecksum(line) && parser.ParseLine(line);
    if (accepted || all)
      parser.ReadFix([&](gps::GpsFix const & fix) { out.Print(number, line, accepted, fix); });
    if (clock != nullptr) clock->Advance(kTickPerLine);
  }
};

// Splits the input into lines as the reader thread assembles them from the port: a line ends
// at LF or when its 255 characters are full (the byte after a full line is dropped).
bool ReplayStream(std::FILE * in, Replay & replay) {
  std::string line;
  line.reserve(kReaderLineLength);
  std::string block(1 << 16, '\0');
  for (;;) {
    std::size_t const n = std::fread(block.data(), 1, block.size(), in);
    std::string_view rest(block.data(), n);
    while (!rest.empty()) {
      if (line.size() >= kReaderLineLength) {
        replay.Line(line);
        line.clear();
        rest.remove_prefix(1);
        continue;
      }
      std::size_t const room = kReaderLineLength - line.size();
      std::size_t const newline = rest.substr(0, room).find('\n');
      if (newline == std::string_view::npos) {
        std::size_t const take = std::min(room, rest.size());
        line.append(rest.substr(0, take));
        rest.remove_prefix(take);
        continue;
      }
      line.append(rest.substr(0, newline + 1));
      rest.remove_prefix(newline + 1);
      replay.Line(line);
      line.clear();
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
    FixPrinter printer(out);
    Replay replay{parser, printer, realtime ? nullptr : &clock, all};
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
