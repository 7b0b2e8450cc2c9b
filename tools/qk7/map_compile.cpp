/*
 * Compiles OpenStreetMap inputs into one map file and derives and checks map names. CompileMap
 * imports each input in turn into one shared OsmData and Summary, builds cells from the result and
 * hands them to WriteMap. A single Progress object receives the phase reports from all three
 * stages through one callback.
 */
#include "tools/qk7/map_compile.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/map_output.hpp"
#include "tools/compiler/osm_import.hpp"

namespace qk7 {
namespace {

namespace fs = std::filesystem;

// Phase and percentage on one rewritten line of standard error, only on a terminal.
class Progress {
 public:
  // Decided once: when standard error is redirected, every report is dropped.
  Progress() : m_terminal(isatty(STDERR_FILENO) == 1) {}
  ~Progress() { Done(); }
  Progress(Progress const &) = delete;
  Progress & operator=(Progress const &) = delete;
  void operator()(char const * phase, int percent) {
    // The phase is compared by content, so a repeated identical report is not redrawn.
    if (!m_terminal || (phase == m_phase && percent == m_percent)) return;
    m_phase = phase;
    m_percent = percent;
    std::fprintf(stderr, "\r%-10s %3d%%", phase, percent);
    std::fflush(stderr);
    m_shown = true;
  }
  void Done() {
    // Sixteen blanks cover the widest line drawn: 10 + 1 + 3 + 1 = 15 characters.
    if (m_shown) std::fprintf(stderr, "\r%-16s\r", "");
    m_shown = false;
  }

 private:
  bool m_terminal;
  bool m_shown = false;
  std::string m_phase;
  // -1 never equals a real percentage.
  int m_percent = -1;
};

}  // namespace

std::string DefaultMapName(std::string const & input) {
  std::string name = fs::path(input).filename().string();
  // Suffixes are tried in this order, so "a.osm.gz" loses ".gz" and then ".osm" to become "a". The
  // length test keeps a name that is only a suffix, such as ".osm".
  for (char const * ext : {".pbf", ".gz", ".bz2", ".osm", ".xml"})
    if (name.size() > std::strlen(ext) && name.ends_with(ext))
      name.resize(name.size() - std::strlen(ext));
  // An empty name happens when the input path ends in a separator.
  return name.empty() ? "map" : name;
}

bool ValidMapName(std::string const & name) {
  // Rejects separators, characters that file systems forbid in names, and a leading dot, which
  // also excludes "." and "..".
  return !name.empty() && name.size() <= 63 &&
         name.find_first_of("/\\:*?\"<>|") == std::string::npos && name[0] != '.';
}

bool CompileMap(std::vector<std::string> const & inputs, std::string const & hostTarget,
                std::string const & title, std::uint8_t languageCode, compiler::Summary & summary,
                std::string & error) {
  compiler::OsmData data;
  Progress progress;
  compiler::ProgressFn const report = [&progress](char const * phase, int percent) {
    progress(phase, percent);
  };
  for (auto const & input : inputs) {
    std::error_code ec;
    if (!fs::is_regular_file(input, ec)) {
      error = input + ": no such file";
      return false;
    }
    std::string why;
    // Each input adds to the same data and summary, and the first failure stops before anything is
    // written.
    if (!compiler::ImportOsmFile(input, data, summary, why, report, languageCode)) {
      error = input + ": " + why;
      return false;
    }
  }
  compiler::CellMap const cells = compiler::BuildCells(data, summary, {}, report);
  std::error_code ec;
  fs::path const dir = fs::path(hostTarget).parent_path();
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  // The success flag and the error text come from WriteMap.
  return compiler::WriteMap(cells, hostTarget, title, summary, error, report);
}

}  // namespace qk7
