#pragma once
// Compiling OpenStreetMap files into one ".multi" map: shared by qk7 compile and qk7 prepare.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/compiler/osm_data.hpp"

namespace qk7 {

// The name of a map from its first input: the file name without ".osm.pbf", ".osm.gz"...
std::string DefaultMapName(std::string const & input);
// A map name is a plain file name (it becomes "<name>.multi" and the map's title).
bool ValidMapName(std::string const & name);

// Reads every input, builds the cells and writes them to `hostTarget` (under a temporary name,
// renamed into place), showing progress on a terminal. False with `error` set (naming the input
// that failed) when an input cannot be read or the map cannot be written; the target is then
// untouched.
bool CompileMap(std::vector<std::string> const & inputs, std::string const & hostTarget,
                std::string const & title, std::uint8_t languageCode, compiler::Summary & summary,
                std::string & error);

}  // namespace qk7
