// qk7 compile: OpenStreetMap data to the navigator's map database.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/map_output.hpp"
#include "tools/compiler/osm_import.hpp"
#include "tools/qk7/command.hpp"

namespace qk7 {
namespace {

namespace fs = std::filesystem;

// The name of a map from its first input: the file name without ".osm.pbf", ".osm.gz"...
std::string DefaultName(std::string const & input) {
  std::string name = fs::path(input).filename().string();
  for (char const * ext : {".pbf", ".gz", ".bz2", ".osm", ".xml"})
    if (name.size() > std::strlen(ext) && name.ends_with(ext)) name.resize(name.size() - std::strlen(ext));
  return name.empty() ? "map" : name;
}

bool ValidName(std::string const & name) {
  return !name.empty() && name.size() <= 63 &&
         name.find_first_of("/\\:*?\"<>|") == std::string::npos && name[0] != '.';
}

class Progress {
public:
  Progress() : m_terminal(isatty(STDERR_FILENO) == 1) {}
  ~Progress() { Done(); }
  void operator()(char const * phase, int percent) {
    if (!m_terminal || (phase == m_phase && percent == m_percent)) return;
    m_phase = phase;
    m_percent = percent;
    std::fprintf(stderr, "\r%-10s %3d%%", phase, percent);
    std::fflush(stderr);
    m_shown = true;
  }
  void Done() {
    if (m_shown) std::fprintf(stderr, "\r%-16s\r", "");
    m_shown = false;
  }

private:
  bool m_terminal;
  bool m_shown = false;
  std::string m_phase;
  int m_percent = -1;
};

int RunCompile(Args & args) {
  std::string home;
  std::string name;
  bool missing = false;
  bool const haveHome = args.TakeOption("--home", home, missing);
  if (missing) return UsageError("compile", "--home needs a directory");
  args.TakeOption("--name", name, missing);
  if (missing) return UsageError("compile", "--name needs a name");
  std::string language;
  args.TakeOption("--language", language, missing);
  if (missing) return UsageError("compile", "--language needs a language (hu, de, en...)");
  std::uint8_t const languageCode = language.empty() ? 0 : compiler::LanguageCode(language);
  if (!language.empty() && languageCode == 0) return UsageError("compile", "unknown language " + language);
  if (!haveHome) return UsageError("compile", "--home DIR is required");
  if (!args.OnlyPositional()) return UsageError("compile", "unknown option");
  auto const & inputs = args.Positional();
  if (inputs.empty()) return UsageError("compile", "no input file");
  if (name.empty()) name = DefaultName(inputs[0]);
  if (!ValidName(name)) return UsageError("compile", "the name must be a plain file name");

  auto const start = std::chrono::steady_clock::now();
  compiler::OsmData data;
  compiler::Summary summary;
  Progress progress;
  compiler::ProgressFn const report = [&progress](char const * phase, int percent) { progress(phase, percent); };
  for (auto const & input : inputs) {
    std::string error;
    if (!fs::is_regular_file(input)) {
      progress.Done();
      std::cerr << "qk7 compile: " << input << ": no such file\n";
      return kExitFailure;
    }
    if (!compiler::ImportOsmFile(input, data, summary, error, report, languageCode)) {
      progress.Done();
      std::cerr << "qk7 compile: " << input << ": " << error << "\n";
      return kExitFailure;
    }
  }
  compiler::CellMap const cells = compiler::BuildCells(data, summary, {}, report);
  std::error_code ec;
  fs::path const dir = fs::path(home) / "VSDB";
  fs::create_directories(dir, ec);
  if (ec) {
    progress.Done();
    std::cerr << "qk7 compile: cannot create " << dir.string() << ": " << ec.message() << "\n";
    return kExitFailure;
  }
  fs::path const target = dir / (name + ".multi");
  std::string error;
  if (!compiler::WriteMap(cells, target.string(), name, summary, error, report)) {
    progress.Done();
    std::cerr << "qk7 compile: " << error << "\n";
    return kExitFailure;
  }
  progress.Done();
  double const seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu nodes, %llu ways, %llu relations read in %.1f s\n", target.string().c_str(),
              static_cast<unsigned long long>(summary.nodes), static_cast<unsigned long long>(summary.ways),
              static_cast<unsigned long long>(summary.relations), seconds);
  std::printf("  roads %llu, areas %llu, lines %llu, points %llu, turn rules %llu\n",
              static_cast<unsigned long long>(summary.roads), static_cast<unsigned long long>(summary.areas),
              static_cast<unsigned long long>(summary.lines), static_cast<unsigned long long>(summary.points),
              static_cast<unsigned long long>(summary.turnRules));
  std::printf("  cells %llu, bytes %llu\n", static_cast<unsigned long long>(summary.cells),
              static_cast<unsigned long long>(summary.bytes));
  for (auto const & [reason, n] : summary.skipped)
    std::printf("  skipped or repaired: %llu %s\n", static_cast<unsigned long long>(n), reason.c_str());
  return kExitOk;
}

QK7_COMMAND("compile", "compile INPUT.osm[.gz|.bz2|.pbf]... --home DIR [--name NAME] [--language xx]", RunCompile, false);

}  // namespace
}  // namespace qk7
