#pragma once
// Reading OpenStreetMap files (.osm, .osm.gz, .osm.bz2, .osm.pbf) with libosmium into `OsmData`.

#include <functional>
#include <string>

#include "tools/compiler/osm_data.hpp"

namespace compiler {

// Called with a phase name and a percentage (0..100) while a file is read.
using ProgressFn = std::function<void(char const * phase, int percent)>;

// Reads one file and appends what it holds to `data`; false with `error` set when the file
// cannot be read at all (bad data inside a readable file is skipped and counted in `summary`).
// `defaultLanguage` is the language code of names that carry no "name:xx" twin (0: guessed
// from their letters).
bool ImportOsmFile(std::string const & path, OsmData & data, Summary & summary,
                   std::string & error, ProgressFn const & progress = {},
                   std::uint8_t defaultLanguage = 0);

}  // namespace compiler
