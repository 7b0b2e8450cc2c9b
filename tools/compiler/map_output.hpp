#pragma once
// The compiled cells as bytes: each `CellModel` becomes the cell description of the map
// writer (names converted to the code page of their language, coordinates in steps of the
// cell, long steps split, oversized records simplified), and all cells one ".multi" file
// written under a temporary name and renamed into place.

#include <cstddef>
#include <string>
#include <vector>

#include "tools/compiler/cell_model.hpp"
#include "tools/compiler/osm_data.hpp"
#include "tools/compiler/osm_import.hpp"

namespace compiler {

// Encodes one cell; false with `error` when the writer refused it.
bool EncodeCellModel(CellModel const & cell, std::vector<std::byte> & out, Summary & summary,
                     std::string & error);

// Writes every cell that encodes into `hostPath` (a ".multi" file); cells that do not encode
// are left out and counted. False with `error` when the file cannot be written.
bool WriteMap(CellMap const & cells, std::string const & hostPath, std::string const & title,
              Summary & summary, std::string & error, ProgressFn const & progress = {});

}  // namespace compiler
