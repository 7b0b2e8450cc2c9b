// qk7 compile: OpenStreetMap data to the navigator's map database.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/compiler/classification.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/map_compile.hpp"

namespace qk7 {
namespace {

namespace fs = std::filesystem;

// Each option is checked for a missing value right after it is taken, so the error names that
// option.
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
  // Without --language the code is 0. A given language that LanguageCode maps to 0 is refused as
  // unknown.
  std::uint8_t const languageCode = language.empty() ? 0 : compiler::LanguageCode(language);
  if (!language.empty() && languageCode == 0) return UsageError("compile", "unknown language " + language);
  // --home is required, but it is checked only after the other options, so their errors are
  // reported first.
  if (!haveHome) return UsageError("compile", "--home DIR is required");
  if (!args.OnlyPositional()) return UsageError("compile", "unknown option");
  auto const & inputs = args.Positional();
  if (inputs.empty()) return UsageError("compile", "no input file");
  // Without --name the map is named after the first input. Either way, ValidMapName must accept
  // the name before it becomes part of the target path.
  if (name.empty()) name = DefaultMapName(inputs[0]);
  if (!ValidMapName(name)) return UsageError("compile", "the name must be a plain file name");

  // The timer spans the whole CompileMap call, so the printed seconds are its total run time.
  auto const start = std::chrono::steady_clock::now();
  compiler::Summary summary;
  fs::path const target = fs::path(home) / "VSDB" / (name + ".multi");
  std::string error;
  if (!CompileMap(inputs, target.string(), name, languageCode, summary, error)) {
    std::cerr << "qk7 compile: " << error << "\n";
    return kExitFailure;
  }
  double const seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Counts are cast to unsigned long long to match %llu whatever their own type.
  std::printf("%s: %llu nodes, %llu ways, %llu relations read in %.1f s\n", target.string().c_str(),
              static_cast<unsigned long long>(summary.nodes), static_cast<unsigned long long>(summary.ways),
              static_cast<unsigned long long>(summary.relations), seconds);
  std::printf("  roads %llu, areas %llu, lines %llu, points %llu, turn rules %llu\n",
              static_cast<unsigned long long>(summary.roads), static_cast<unsigned long long>(summary.areas),
              static_cast<unsigned long long>(summary.lines), static_cast<unsigned long long>(summary.points),
              static_cast<unsigned long long>(summary.turnRules));
  std::printf("  cells %llu, bytes %llu\n", static_cast<unsigned long long>(summary.cells),
              static_cast<unsigned long long>(summary.bytes));
  // One line is printed for each reason in summary.skipped, with its count.
  for (auto const & [reason, n] : summary.skipped)
    std::printf("  skipped or repaired: %llu %s\n", static_cast<unsigned long long>(n), reason.c_str());
  return kExitOk;
}

QK7_COMMAND("compile", "compile INPUT.osm[.gz|.bz2|.pbf]... --home DIR [--name NAME] [--language xx]", RunCompile, false);

}  // namespace
}  // namespace qk7
