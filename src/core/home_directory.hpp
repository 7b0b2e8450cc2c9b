#pragma once
// The home directory: where the settings file and every data directory live. A system path
// ending with "/": "./", "/Quilmar K7/" or "/<storage card>/Quilmar K7/".

#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr std::string_view kDefaultHomeDirectory = "/Quilmar K7/";

struct HomeResolution {
  std::string homeDirectory;
  std::string settingsPath;
  std::string storageCard;  // empty unless the home is on a card
  bool found = false;       // a settings file was found
};

// Runs once at start-up, before anything reads a setting: looks for the settings file in the
// current directory, on each storage card and in "/Quilmar K7/"; the last one found wins (the
// root over cards, cards over the current directory). Only then is the settings file of the
// winner read, so other candidates' files are never written to.
HomeResolution ResolveHomeDirectory();

// The resolved home directory ("/Quilmar K7/" until resolution ran).
std::string const & HomeDirectory();
// Sets the home directory without a search (tests, tools that name it).
void SetHomeDirectory(std::string home);
// Home directory + relative name ("VSDB/", "LANG/x.lang").
std::string HomePath(std::string_view relative);

}  // namespace core
