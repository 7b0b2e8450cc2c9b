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
#include "tools/qk7/fix_json.hpp"

namespace qk7 {
namespace {

// The simulated device: ten minutes of uptime at 2000-01-01 00:00:00 UTC, 100 ms per line.
constexpr std::uint32_t kStartTick = 600000;
constexpr std::int64_t kStartUnixMs = 946684800000;
constexpr std::chrono::milliseconds kTickPerLine{100};
// The reader thread's line buffer holds 255 characters; a longer line is cut there.
constexpr std::size_t kReaderLineLength = 255;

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

// One JSON line per accepted (or, with --all, every) line: its number and type, then the fix.
class FixPrinter {
public:
  explicit FixPrinter(JsonWriter & out) : m_out(out), m_fields(out) {}

  void Print(std::uint64_t number, std::string_view line, bool accepted, gps::GpsFix const & fix) {
    m_out.Raw("{\"n\": ");
    m_out.Integer(static_cast<std::int64_t>(number));
    m_out.Raw(", \"type\": ");
    m_out.String(Address(line));
    if (!accepted) m_out.Raw(", \"accepted\": false");
    m_out.Raw(", ");
    m_fields.Write(fix);
    m_out.EndLine();
  }

private:
  JsonWriter & m_out;
  FixFields m_fields;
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
