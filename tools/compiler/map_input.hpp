#pragma once
// Reading a written ".multi" file back into `CellModel`s through the map database's own cell
// readers: what `qk7 map stats` counts and what the tests compare with the compiler's model.

#include <functional>
#include <string>

#include "tools/compiler/cell_model.hpp"

namespace compiler {

// Calls `fn` for every cell of the file with its decoded content (names in UTF-8). False with
// `error` when the file is not a map file or its index is corrupt; a cell that does not decode
// is passed over and counted in `badCells`.
bool ReadMapFile(std::string const & hostPath, std::function<void(CellModel const &)> const & fn,
                 std::size_t & badCells, std::string & error);

}  // namespace compiler
