#pragma once
// The help command: the installed help file of the home directory opened in the desktop's viewer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language_database.hpp"

namespace app {

// The help files looked for under the home directory, in order.
inline constexpr std::string_view kHelpFiles[] = {"help/MainHelp.htc", "help/index.html"};
// Keys of the "MAINAPP" block; the English key is the text when no translation exists.
inline constexpr std::string_view kNoHelpText = core::LangKey("No help is installed.");
inline constexpr std::string_view kHelpViewerFailedText =
    core::LangKey("The help viewer cannot be started:");

// The command line that opens the first help file present under `home` (a device path ending
// in "/"): "xdg-open" and the file's Linux path; nothing when no help is installed.
std::optional<std::vector<std::string>> HelpViewerArguments(std::string_view home);

// Opens the help, or tells in a message box that none is installed or that the viewer did not
// start, in the interface language of `language` when there is one. True when the viewer
// started.
bool OpenHelp(std::string_view home, core::LanguageDatabase * language = nullptr);

}  // namespace app
