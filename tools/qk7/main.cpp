// qk7: the navigator's command-line tool. Every sub-command accepts --device-root DIR,
// resolves the home directory as the navigator does at start and flushes the settings file at
// exit as the navigator does.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "platform/device_fs.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {

// Only the first occurrence is removed. A repeated flag stays behind and then makes OnlyPositional
// fail.
bool Args::TakeFlag(std::string_view name) {
  auto const it = std::find(m_args.begin(), m_args.end(), name);
  if (it == m_args.end()) return false;
  m_args.erase(it);
  return true;
}

// The first argument matching either form wins. The separate form takes the next argument as the
// value, even if it begins with "--". A missing value removes the name, sets `missing` and returns
// false.
bool Args::TakeOption(std::string_view name, std::string & value, bool & missing) {
  for (auto it = m_args.begin(); it != m_args.end(); ++it) {
    if (*it == name) {
      if (it + 1 == m_args.end()) {
        missing = true;
        m_args.erase(it);
        return false;
      }
      value = *(it + 1);
      m_args.erase(it, it + 2);
      return true;
    }
    std::string const prefix = std::string(name) + "=";
    if (it->starts_with(prefix)) {
      value = it->substr(prefix.size());
      m_args.erase(it);
      return true;
    }
  }
  return false;
}

bool Args::OnlyPositional() const {
  return std::none_of(m_args.begin(), m_args.end(), [](std::string const & a) {
    // Any argument longer than one character that begins with "--", including "--" itself, counts
    // as an option. Single-dash arguments such as "-o" do not.
    return a.size() > 1 && a.starts_with("--");
  });
}

namespace {
// A function-local static, so registrations made during static initialisation of other files find
// the table already constructed, whatever the order.
std::vector<Command> & CommandTable() {
  static std::vector<Command> table;
  return table;
}
}  // namespace

bool RegisterCommand(Command command) {
  CommandTable().push_back(std::move(command));
  return true;
}

std::vector<Command> const & Commands() {
  auto & table = CommandTable();
  // The table is sorted on every call. Once registration is over, the order is by name, and the
  // same vector is returned each time.
  std::sort(table.begin(), table.end(),
            [](Command const & a, Command const & b) { return a.name < b.name; });
  return table;
}

int UsageError(std::string_view command, std::string_view message) {
  if (!message.empty()) std::cerr << "qk7 " << command << ": " << message << "\n";
  for (Command const & c : Commands()) {
    if (c.name != command) continue;
    std::string_view usage = c.usage;
    // Each line of the usage text is one form of the command, and each is printed with the global
    // option appended.
    while (!usage.empty()) {
      auto const end = usage.find('\n');
      std::cerr << "usage: qk7 " << usage.substr(0, end) << " [--device-root DIR]\n";
      usage = end == std::string_view::npos ? std::string_view{} : usage.substr(end + 1);
    }
  }
  return kExitUsage;
}

namespace {

void PrintUsage() {
  std::cerr << "usage: qk7 COMMAND [ARGS...] [--device-root DIR]\ncommands:\n";
  for (Command const & c : Commands()) {
    std::string_view usage = c.usage;
    while (!usage.empty()) {
      auto const end = usage.find('\n');
      std::cerr << "  qk7 " << usage.substr(0, end) << "\n";
      usage = end == std::string_view::npos ? std::string_view{} : usage.substr(end + 1);
    }
  }
}

}  // namespace
}  // namespace qk7

int main(int argc, char ** argv) {
  std::vector<std::string> raw(argv + 1, argv + argc);
  if (raw.empty() || raw[0] == "--help" || raw[0] == "-h" || raw[0] == "help") {
    qk7::PrintUsage();
    return raw.empty() ? qk7::kExitUsage : qk7::kExitOk;
  }
  // Two-word commands ("map stats") are looked up before one-word ones.
  auto const & table = qk7::Commands();
  // For example, "map stats x" is run as "map stats" with the argument "x" when that name is
  // registered. Otherwise "map" is run with "stats" and "x".
  bool const twoWords = raw.size() > 1 && std::any_of(table.begin(), table.end(), [&](auto const & c) {
                          return c.name == raw[0] + " " + raw[1];
                        });
  std::string const name = twoWords ? raw[0] + " " + raw[1] : raw[0];
  qk7::Args args(std::vector<std::string>(raw.begin() + (twoWords ? 2 : 1), raw.end()));

  std::string root;
  bool missing = false;
  // The device root is taken out before lookup and before ResolveHomeDirectory, so the home
  // directory is resolved under it.
  if (args.TakeOption("--device-root", root, missing)) {
    platform::SetDeviceRoot(root);
  } else if (missing) {
    std::cerr << "qk7: --device-root needs a directory\n";
    return qk7::kExitUsage;
  }

  auto const & commands = qk7::Commands();
  auto const it = std::find_if(commands.begin(), commands.end(),
                               [&](qk7::Command const & c) { return c.name == name; });
  if (it == commands.end()) {
    std::cerr << "qk7: unknown command '" << name << "'\n";
    qk7::PrintUsage();
    return qk7::kExitUsage;
  }
  if (it->usesSettings) core::ResolveHomeDirectory();
  int const status = it->run(args);
  // Standard output is flushed before the settings flush, so command output is complete even if
  // flushing the settings fails.
  std::fflush(stdout);
  if (it->usesSettings) core::SettingsStore().Flush();
  return status;
}
