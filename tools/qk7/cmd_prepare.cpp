// qk7 prepare: everything generated into a home directory (the data preparation of make run).
#include <iostream>

#include "core/home_directory.hpp"
#include "draw/default_skin.hpp"
#include "draw/pattern_file.hpp"
#include "mapview/gps_status_panel.hpp"
#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

// Writes one generated file unless it exists (and `force` is off), so user data survives.
bool Generate(std::string_view relativeDir, std::string_view name, std::span<std::byte const> data,
              bool force) {
  std::string const dir = core::HomePath(relativeDir);
  std::string const path = dir + std::string(name);
  if (!force && platform::Device().Exists(path)) {
    std::cout << "kept " << platform::ToUtf8(path) << "\n";
    return true;
  }
  if (data.empty() || !platform::Device().CreateDirectories(dir) ||
      platform::WriteFileAtomically(path, data) != 0) {
    std::cerr << "qk7 prepare: cannot write " << platform::ToUtf8(path) << "\n";
    return false;
  }
  std::cout << "wrote " << platform::ToUtf8(path) << "\n";
  return true;
}

int RunPrepare(Args & args) {
  bool const force = args.TakeFlag("--force");
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("prepare");
  auto const patterns = draw::MakeDefaultPatternFile();
  bool ok = Generate("skin/default/", "pattern.dat", patterns, force);
  ok = Generate("res/", "celestial2b.dat", mapview::MakeDefaultSkyChart(), force) && ok;
  // The on-map buttons at both display resolutions.
  for (bool high : {false, true})
    for (auto const & file : draw::MakeDefaultHudSkin(high))
      ok = Generate("skin/default/", file.name, file.data, force) && ok;
  return ok ? kExitOk : kExitFailure;
}

QK7_COMMAND("prepare", "prepare [--force]", RunPrepare);

}  // namespace
}  // namespace qk7
