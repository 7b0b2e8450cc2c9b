// qk7 map stats: counts over the map files of a home directory.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "core/home_directory.hpp"
#include "platform/device_fs.hpp"
#include "tools/compiler/map_input.hpp"
#include "tools/compiler/map_stats.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

namespace fs = std::filesystem;

// --home DIR reads DIR/VSDB directly; otherwise the home directory's VSDB/ is used only if the
// device finds it, and with neither, no file is read and the empty totals are still printed.
int RunMapStats(Args & args) {
  bool const json = args.TakeFlag("--json");
  std::string home;
  bool missing = false;
  bool const haveHome = args.TakeOption("--home", home, missing);
  if (missing) return UsageError("map stats", "--home needs a directory");
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("map stats");
  fs::path dir;
  if (haveHome) {
    dir = fs::path(home) / "VSDB";
  } else if (auto found = platform::Device().FindExisting(core::HomeDirectory() + "VSDB/")) {
    dir = *found;
  }
  std::vector<fs::path> files;
  std::error_code ec;
  // Passing `ec` stops the directory walk from throwing; a directory that cannot be read simply
  // contributes no files.
  if (!dir.empty())
    for (auto const & e : fs::directory_iterator(dir, ec)) {
      std::string ext = e.path().extension().string();
      // Lower-casing the extension makes ".MULTI" match as well.
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (e.is_regular_file() && ext == ".multi") files.push_back(e.path());
    }
  // Sorting gives the files the same order on every run.
  std::sort(files.begin(), files.end());
  compiler::MapStats stats;
  int status = kExitOk;
  for (auto const & f : files) {
    std::size_t bad = 0;
    std::string error;
    // Every cell read is added to the shared totals; a file that fails as a whole is reported and
    // skipped, and the remaining files are still read.
    if (!compiler::ReadMapFile(f.string(), [&](compiler::CellModel const & c) { stats.Add(c); }, bad, error)) {
      std::cerr << "qk7 map stats: " << error << "\n";
      status = kExitFailure;
      continue;
    }
    // Unreadable cells make the exit status a failure, but the cells that did read stay counted.
    if (bad > 0) {
      std::cerr << "qk7 map stats: " << f.string() << ": " << bad << " cells do not read\n";
      status = kExitFailure;
    }
    stats.bytes += fs::file_size(f, ec);
  }
  std::cout << (json ? stats.Json() : stats.Text());
  return status;
}

QK7_COMMAND("map stats", "map stats [--json] [--home DIR]", RunMapStats);

}  // namespace
}  // namespace qk7
