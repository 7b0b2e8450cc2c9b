/*
 * Turns the setup page's list and check-box choices into settings and receiver requests, and
 * builds its status fields. Each port or speed choice is stored in the settings first and then
 * requested from the running receiver, so it lasts beyond this run and applies at once. Refresh
 * reads the receiver's status and a copy of the parser's fix, and maps the port and applied speed
 * back to list indices, with the last "n/a" entry for any value not listed.
 */
#include "gps/gps_setup_page.hpp"

#include <cstdio>

namespace gps {
namespace {

// Lists sentence kinds in the order of kSentences' names, which differs from the enum's order.
constexpr std::array<Sentence, 8> kPageSentences = {Sentence::Gga, Sentence::Gsa, Sentence::Gsv,
                                                    Sentence::Rmc, Sentence::Pgrme, Sentence::Pgrmt,
                                                    Sentence::Vtg, Sentence::Gll};

template <std::size_t N>
std::size_t IndexOf(std::array<std::string_view, N> const & list, std::string_view text) {
  // The last entry is never matched, so an unlisted value, e.g. applied speed 0 or 115200, gives
  // index N − 1.
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (list[i] == text) return i;
  return N - 1;  // "n/a"
}

}  // namespace

void GpsSetupPage::ChoosePort(std::size_t index) {
  // The last index and anything beyond it are ignored.
  if (index + 1 >= kPorts.size()) return;  // "n/a" only shows an unlisted port
  m_settings.SetText("CommPort", kPorts[index]);
  m_receiver.RequestPort(kPorts[index]);
}

void GpsSetupPage::EnterPort(std::string_view name) {
  if (name.empty()) return;
  name = name.substr(0, CGpsReceiver::kPortNameCapacity);
  m_settings.SetText("CommPort", name);
  m_receiver.RequestPort(name);
}

void GpsSetupPage::ChooseSpeed(std::size_t index) {
  if (index >= kSpeeds.size()) return;
  // The last entry is stored and requested as "0".
  std::string_view const text = index + 1 == kSpeeds.size() ? "0" : kSpeeds[index];
  m_settings.SetText("CommSpeed", text);
  m_receiver.RequestSpeed(text);  // "0" requests nothing
}

void GpsSetupPage::SetGpsEnabled(bool on) {
  m_receiver.SetEnabled(on);
  m_settings.SetText("GPSEnabled", on ? "1" : "0");
}

GpsSetupPage::Status GpsSetupPage::Refresh() const {
  ReceiverStatus const s = m_receiver.Status();
  GpsFix const fix = m_receiver.Parser().Fix();
  Status out;
  out.validity = s.dataValid ? "Valid" : "Invalid";
  for (std::size_t i = 0; i < kSentences.size(); ++i)
    out.sentences[i] = fix.Seen(kPageSentences[i]) ? kSentences[i] : "...";
  out.stepCode = std::to_string(s.stepCode);
  out.stepTick = std::to_string(s.stepTick);
  char utc[64];
  auto const & t = fix.utcTime;
  // snprintf truncates to the 64-byte buffer, so oversized field values cannot overrun it.
  std::snprintf(utc, sizeof utc, "%04u-%02u-%02u, %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  out.utc = utc;
  out.portIndex = IndexOf(kPorts, s.portName);
  out.speedIndex = IndexOf(kSpeeds, std::to_string(s.appliedSpeed));
  out.stateName = StateName(s.state);
  return out;
}

}  // namespace gps
