// The settings keys with their defaults. Each subsystem reads its own keys; this table says
// what a missing key means and whether its default is written back.
#include <array>

#include "core/folding.hpp"
#include "core/settings_store.hpp"

namespace core {
namespace {

constexpr std::array kSettingKeys = {
    SettingKey{"sddir", "", false},
    SettingKey{"LANG", "", false},
    SettingKey{"cfgSkin", "default", false},
    SettingKey{"cfgNavMode", "0", false},
    SettingKey{"cfgDisplayMode", "0", false},
    SettingKey{"cfgNightColor", "0", false},
    SettingKey{"cfgElevation", "0", false},
    SettingKey{"cfgAutoSaveTrack", "0", false},
    SettingKey{"cfgRouteFerry", "0", true},
    SettingKey{"cfgRouteTollRoad", "1", true},
    SettingKey{"cfgVoiceNav", "1", true},
    SettingKey{"CommPort", "COM1:", true},
    SettingKey{"CommSpeed", "4800", true},
    SettingKey{"GPSEnabled", "1", false},
    SettingKey{"GPSStartup", "1", false},
    SettingKey{"LOR", "1", false},
    SettingKey{"poitypes", "0", true},
    // Colours of the main view: six hexadecimal digits, red first.
    SettingKey{"cfgColArrow", "222266", true},
    SettingKey{"cfgColRoute", "A0A0FF", true},
    SettingKey{"cfgColRouteBorder", "804040", true},
    SettingKey{"cfgColTrack", "000000", true},
    SettingKey{"cfgColNavArrow2", "440000", true},
    SettingKey{"cfgColNavBG1", "88BBFF", true},
    SettingKey{"cfgColNavBG2", "4499FF", true},
    SettingKey{"cfgColNavText", "440000", true},
    SettingKey{"cfgColNavTextOut", "FFDDDD", true},
    SettingKey{"cfgColNavBorder", "880000", true},
    SettingKey{"cfgColNavBarLight", "00FFFF", true},
    SettingKey{"cfgColNavBarDark", "880000", true},
};

}  // namespace

std::optional<SettingKey> FindSettingKey(std::string_view key) {
  std::string const folded = FoldedCentral(key);
  for (SettingKey const & entry : kSettingKeys)
    if (FoldedCentral(entry.key) == folded) return entry;
  return std::nullopt;
}

}  // namespace core
