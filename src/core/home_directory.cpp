/*
 * Finds the home directory once at start-up by probing candidate locations for the settings file,
 * then points the settings mirror at the chosen file and keeps the result in a function-local
 * static that the accessors read and write.
 */
#include "core/home_directory.hpp"

#include "core/settings_store.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace core {
namespace {

std::string & HomeSlot() {
  static std::string home(kDefaultHomeDirectory);
  return home;
}

bool Opens(std::string const & path) {
  return platform::File::Open(path, platform::OpenMode::Read).IsOpen();
}

}  // namespace

HomeResolution ResolveHomeDirectory() {
  std::vector<std::string> const cards = platform::Device().StorageCards();
  SettingsStore store;
  // The card setting is cleared before the search, so a card remembered from an earlier run is
  // kept only if the file is found on it again.
  store.SetText("sddir", "", true);

  HomeResolution result;
  std::string const file(kSettingsFileName);
  // A candidate whose file does not open leaves the result untouched; one that opens replaces
  // whatever an earlier candidate set.
  auto consider = [&](std::string home, std::string card) {
    if (!Opens(home + file)) return;
    result.homeDirectory = std::move(home);
    result.storageCard = std::move(card);
    result.found = true;
  };
  consider("./", "");
  for (std::string const & card : cards) consider("/" + card + "/Quilmar K7/", card);
  consider(std::string(kDefaultHomeDirectory), "");

  IniMirror & mirror = IniMirror::Instance();
  if (result.found) {
    result.settingsPath = result.homeDirectory + file;
    mirror.SetPath(result.settingsPath);
    if (!result.storageCard.empty()) store.SetText("sddir", result.storageCard, true);
    store.SetText("homedir", result.homeDirectory);
  } else {
    // No settings file anywhere: keep what the registry says, else the default; the file is
    // created there at the first flush.
    auto const registered = store.GetText("homedir", true);
    result.homeDirectory = registered && !registered->empty() ? *registered
                                                              : std::string(kDefaultHomeDirectory);
    // Both sources are non-empty here, so back() is defined; a registered path without a trailing
    // separator gets one.
    if (result.homeDirectory.back() != '/' && result.homeDirectory.back() != '\\')
      result.homeDirectory += '/';
    result.settingsPath = result.homeDirectory + file;
    mirror.SetPath(result.settingsPath);
  }
  HomeSlot() = result.homeDirectory;
  return result;
}

std::string const & HomeDirectory() { return HomeSlot(); }

void SetHomeDirectory(std::string home) { HomeSlot() = std::move(home); }

std::string HomePath(std::string_view relative) { return HomeSlot() + std::string(relative); }

}  // namespace core
