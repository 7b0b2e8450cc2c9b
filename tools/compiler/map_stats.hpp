#pragma once
// Counts over a compiled map: cells by level, roads by class, road length, named and one-way
// roads, turn rules, areas by feature class, points by type, settlements, bytes. Roads and their
// length count the detailed cells only, so that each stretch of road counts once.

#include <cstdint>
#include <map>
#include <string>

#include "tools/compiler/cell_model.hpp"

namespace compiler {

struct MapStats {
  std::map<int, std::uint64_t> cells;  // level -> count
  std::uint64_t roads = 0;
  double roadKm = 0;
  std::uint64_t namedRoads = 0;
  std::uint64_t onewayRoads = 0;
  std::uint64_t turnRules = 0;
  std::uint64_t areas = 0;
  std::uint64_t points = 0;
  std::uint64_t settlements = 0;
  std::uint64_t bytes = 0;
  std::map<int, std::uint64_t> roadsByClass;
  std::map<int, std::uint64_t> areasByClass;
  std::map<int, std::uint64_t> pointsByType;

  void Add(CellModel const & cell);
  std::string Json() const;
  std::string Text() const;
};

// Length in metres of a road record: nodes and shape points in order.
double RoadLengthM(CellModel const & cell, RoadRecord const & road);

}  // namespace compiler
