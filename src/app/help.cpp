/*
 * Finds the first help file present under a home directory and opens it in the desktop viewer
 * through a detached process. HelpViewerArguments only builds the command line. OpenHelp runs it
 * and reports failures in message boxes, whose texts come from the language database or fall back
 * to the keys.
 */
#include "app/help.hpp"

#include "platform/device_fs.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"

namespace app {
namespace {

// Falls back to the key itself when there is no database, it is not loaded, or it has no "MAINAPP"
// block.
std::string MainAppText(core::LanguageDatabase * language, std::string_view key) {
  if (language == nullptr || !language->IsLoaded() || !language->SelectBlock("MAINAPP"))
    return std::string(key);
  return std::string(language->Lookup(key));
}

}  // namespace

std::optional<std::vector<std::string>> HelpViewerArguments(std::string_view home) {
  for (std::string_view file : kHelpFiles) {
    std::string devicePath(home);
    // Adds the separator only when missing, so "/home" and "/home/" both give
    // "/home/help/MainHelp.htc".
    if (devicePath.empty() || devicePath.back() != '/') devicePath += '/';
    devicePath += file;
    auto const found = platform::Device().FindExisting(devicePath);
    // A directory with the help file's name is skipped, and the search goes on to the next name.
    if (!found || platform::Device().IsDirectory(devicePath)) continue;
    return std::vector<std::string>{"xdg-open", found->string()};
  }
  return std::nullopt;
}

bool OpenHelp(std::string_view home, core::LanguageDatabase * language) {
  auto const arguments = HelpViewerArguments(home);
  if (!arguments) {
    platform::ShowMessageBox(MainAppText(language, kNoHelpText), "Quilmar K7",
                             platform::mb::kOk | platform::mb::kIconInformation);
    return false;
  }
  std::string error;
  if (!platform::StartDetached(*arguments, error)) {
    // The platform's error text is appended after the translated sentence and a space.
    platform::ShowMessageBox(MainAppText(language, kHelpViewerFailedText) + " " + error,
                             "Quilmar K7", platform::mb::kOk | platform::mb::kIconExclamation);
    return false;
  }
  return true;
}

}  // namespace app
