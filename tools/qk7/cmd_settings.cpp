// qk7 home, qk7 settings: the home directory and the settings store as the navigator sees them.
#include <iostream>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "core/text.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

// Arguments arrive as UTF-8, while the store holds the device's 8-bit text. Device8 converts
// values on the way in and Utf8 converts them on the way out.
std::string Utf8(std::string_view text) { return platform::ToUtf8(text); }
std::string Device8(std::string_view utf8) { return platform::FromUtf8(utf8); }

int RunHome(Args & args) {
  if (!args.Positional().empty()) return UsageError("home", "takes no arguments");
  // The first line is the home directory and the second is the path of the settings file mirror.
  std::cout << Utf8(core::HomeDirectory()) << "\n"
            << Utf8(core::IniMirror::Instance().Path()) << "\n";
  return kExitOk;
}

// Accepts one optional sign followed by at least one digit. "+12" and "-3" pass, while "-", "" and
// "1.5" fail. The range is not checked.
bool IsNumber(std::string const & text) {
  std::size_t i = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
}

int RunSettings(Args & args) {
  // The flag is taken first so that OnlyPositional does not count it as an unknown option.
  bool const registryOnly = args.TakeFlag("--registry-only");
  if (!args.OnlyPositional()) return UsageError("settings", "unknown option");
  auto const & p = args.Positional();
  if (p.empty()) return UsageError("settings");
  std::string const & verb = p[0];
  core::SettingsStore store;

  // Each verb also checks its argument count, so "get" with a missing key falls through to the
  // usage error at the end.
  if (verb == "get" && p.size() == 2) {
    auto const value = store.GetText(Device8(p[1]), registryOnly);
    // A key without a value ends with the failure status and prints nothing.
    if (!value) return kExitFailure;
    std::cout << Utf8(*value) << "\n";
    return kExitOk;
  }
  if (verb == "set" && p.size() == 3) {
    store.SetText(Device8(p[1]), Device8(p[2]), registryOnly);
    return kExitOk;
  }
  if (verb == "get-number" && p.size() == 2) {
    auto const value = store.GetNumber(Device8(p[1]), registryOnly);
    if (!value) return kExitFailure;
    std::cout << *value << "\n";
    return kExitOk;
  }
  if (verb == "set-number" && p.size() == 3) {
    if (!IsNumber(p[2])) return UsageError("settings", "set-number needs a whole number");
    store.SetNumber(Device8(p[1]), core::ParseDecimal(p[2]), registryOnly);
    return kExitOk;
  }
  // The listing reads only the settings file mirror, so "list --registry-only" is a usage error.
  if (verb == "list" && p.size() == 1 && !registryOnly) {
    core::IniMirror::Instance().ForEachLine([](std::string_view line) {
      std::string key;
      std::string value;
      // A line is printed when the split succeeds or still yields a key. Any other line is
      // skipped.
      if (core::SplitSettingsLine(line, key, value) || !key.empty())
        std::cout << Utf8(key) << "=" << Utf8(value) << "\n";
    });
    return kExitOk;
  }
  return UsageError("settings");
}

QK7_COMMAND("home", "home", RunHome);
QK7_COMMAND("settings",
            "settings get KEY [--registry-only]\n"
            "settings set KEY VALUE [--registry-only]\n"
            "settings get-number KEY [--registry-only]\n"
            "settings set-number KEY N [--registry-only]\n"
            "settings list",
            RunSettings);

}  // namespace
}  // namespace qk7
