#pragma once
// The fix as `qk7 nmea` and `qk7 gps` print it: a JSON writer that gathers its output in blocks,
// and the fields of a GpsFix.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "gps/gps_fix.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/json.hpp"

namespace qk7 {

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

// yyyy-mm-ddThh:mm:ss
std::string TimeText(platform::SystemTime const & t);

// The fields of a fix as JSON members ("lat" to "remote"), as `qk7 nmea` and `qk7 gps` print
// them. Most of a fix stays the same from line to line, so the text of each number, the time and
// the sky view is kept and reused while its value is unchanged.
class FixFields {
public:
  explicit FixFields(JsonWriter & out) : m_out(out) {}

  void Write(gps::GpsFix const & fix) {
    JsonWriter & w = m_out;
    Number("\"lat\": ", 0, fix.position.latitude);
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
        AppendJsonInteger(m_skyText, s.prn);
        m_skyText += ", \"el\": ";
        AppendJsonInteger(m_skyText, s.elevationDeg);
        m_skyText += ", \"az\": ";
        AppendJsonInteger(m_skyText, s.azimuthDeg);
        m_skyText += ", \"snr\": ";
        AppendJsonInteger(m_skyText, s.snrDb);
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

}  // namespace qk7
