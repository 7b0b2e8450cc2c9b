#pragma once
// From `OsmData` to cells: roads split at graph nodes and tile borders into records of at most
// 31 nodes, addresses assigned to the nearest road side, turn restrictions as rule triples,
// areas and lines clipped to tiles, points placed, and the generalised overview cells.

#include "tools/compiler/cell_model.hpp"
#include "tools/compiler/osm_data.hpp"
#include "tools/compiler/osm_import.hpp"

namespace compiler {

struct BuildOptions {
  bool overview = true;
  double addressRadiusM = 150;      // an address farther from its street is not assigned
  double settlementRadiusM = 15000; // roads without addresses take the nearest settlement
};

CellMap BuildCells(OsmData const & data, Summary & summary, BuildOptions const & options = {},
                   ProgressFn const & progress = {});

}  // namespace compiler
