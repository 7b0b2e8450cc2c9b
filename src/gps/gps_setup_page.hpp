#pragma once
// The GPS setup page without its window: the choices of its lists and check boxes, what a
// choice changes (receiver requests and settings), and the status fields its 1000 ms timer
// refreshes. Texts it returns are keys of the "GPSSETUP" language block, looked up by the page.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/settings_store.hpp"
#include "gps/gps_receiver.hpp"

namespace gps {

class GpsSetupPage {
public:
  static constexpr std::string_view kBlock = "GPSSETUP";
  static constexpr std::array<std::string_view, 12> kPorts = {
      "COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:",
      "COM7:", "COM8:", "COM9:", "GPS1:", "BTC1:", "n/a"};
  static constexpr std::array<std::string_view, 8> kSpeeds = {
      "1200", "2400", "4800", "9600", "19200", "38400", "57600", "n/a"};
  static constexpr std::array<std::string_view, 8> kSentences = {
      "$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC", "$PGRME", "$PGRMT", "$GPVTG", "$GPGLL"};

  struct Status {
    std::string_view validity;  // "Valid" / "Invalid"
    std::array<std::string_view, 8> sentences{};  // the sentence's name while seen, else "..."
    std::string stepCode;
    std::string stepTick;
    std::string utc;  // yyyy-mm-dd, hh:mm:ss
    std::size_t portIndex = 0;
    std::size_t speedIndex = 0;
    std::string_view stateName;
  };

  GpsSetupPage(CGpsReceiver & receiver, core::SettingsStore & settings)
      : m_receiver(receiver), m_settings(settings) {}

  // Check boxes as shown when the page opens (each on when its setting is missing).
  bool GpsEnabledBox() const { return BoxSetting("GPSEnabled"); }
  bool AutoStartBox() const { return BoxSetting("GPSStartup"); }
  bool SnapToRoadBox() const { return BoxSetting("LOR"); }

  void ChoosePort(std::size_t index);
  // A port by name (a device path, "gpsd://HOST[:PORT]" or "file:PATH"): stored in "CommPort"
  // and requested as the list's choices are; an empty name changes nothing.
  void EnterPort(std::string_view name);
  std::string PortSetting() const { return m_settings.GetText("CommPort").value_or(""); }
  void ChooseSpeed(std::size_t index);
  void SetGpsEnabled(bool on);
  void SetAutoStart(bool on) { m_settings.SetText("GPSStartup", on ? "1" : "0"); }
  void SetSnapToRoad(bool on) { m_settings.SetText("LOR", on ? "1" : "0"); }

  Status Refresh() const;

private:
  bool BoxSetting(std::string_view key) const {
    return m_settings.GetText(key).value_or("1") == "1";
  }

  CGpsReceiver & m_receiver;
  core::SettingsStore & m_settings;
};

}  // namespace gps
