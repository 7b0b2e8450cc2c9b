/*
 * Accumulates statistics over compiled cells and renders them as JSON or as aligned text. Add is
 * called once per cell: it counts cells per level and areas at every level, but counts points,
 * settlements, turn rules and roads only in cells at kLevelDetailed. Json and Text then read the
 * same fields. The bytes field is never set here and is printed as the caller left it.
 */
#include "tools/compiler/map_stats.hpp"

#include <cstdio>
#include <sstream>

#include "tools/compiler/geometry.hpp"

namespace compiler {

// Builds one polyline by appending each node position in range, followed by the shape points
// stored under that node's index, so shape[i] lies between nodes[i] and nodes[i+1]. Example: nodes
// {0, 1} and shape {{p}} give node 0, p, node 1. A node index past cell.nodes is skipped rather
// than failing.
double RoadLengthM(CellModel const & cell, RoadRecord const & road) {
  std::vector<MapPoint> line;
  for (std::size_t i = 0; i < road.nodes.size(); ++i) {
    if (road.nodes[i] < cell.nodes.size()) line.push_back(cell.nodes[road.nodes[i]]);
    if (i < road.shape.size()) line.insert(line.end(), road.shape[i].begin(), road.shape[i].end());
  }
  return LengthM(line);
}

void MapStats::Add(CellModel const & cell) {
  ++cells[cell.tile.level];
  for (auto const & a : cell.areas) {
    ++areas;
    ++areasByClass[a.featureClass];
  }
  for (auto const & p : cell.points) {
    // The level test sits inside the loop, so points in overview cells are visited but never
    // counted.
    if (cell.tile.level != kLevelDetailed) continue;
    ++points;
    ++pointsByType[p.type];
    if (p.valueP == 2) ++settlements;
  }
  if (cell.tile.level != kLevelDetailed) return;
  turnRules += cell.rules.size();
  for (auto const & r : cell.roads) {
    ++roads;
    ++roadsByClass[r.roadClass];
    if (!r.street.empty()) ++namedRoads;
    if (r.direction == 1 || r.direction == 2) ++onewayRoads;
    // Each road's metres are added as kilometres, so a 1500 m road adds 1.5.
    roadKm += RoadLengthM(cell, r) / 1000.0;
  }
}

namespace {
// Keys are quoted and written in ascending order, so {3: 7, 5: 1} becomes {"3": 7, "5": 1}, and an
// empty map gives {}.
std::string JsonMap(std::map<int, std::uint64_t> const & m) {
  std::ostringstream out;
  out << "{";
  bool first = true;
  for (auto const & [k, v] : m) {
    out << (first ? "" : ", ") << "\"" << k << "\": " << v;
    first = false;
  }
  out << "}";
  return out.str();
}
}  // namespace

std::string MapStats::Json() const {
  std::ostringstream out;
  char km[32];
  // Formatting through snprintf fixes three decimals, whatever precision the stream is set to.
  std::snprintf(km, sizeof km, "%.3f", roadKm);
  // The contains checks make a missing level print 0 instead of throwing from at. Levels other
  // than 2 and 3 are left out of the output.
  out << "{\"cells\": {\"2\": " << (cells.contains(2) ? cells.at(2) : 0)
      << ", \"3\": " << (cells.contains(3) ? cells.at(3) : 0) << "}, \"roads\": " << roads
      << ", \"road_km\": " << km << ", \"named_roads\": " << namedRoads
      << ", \"oneway_roads\": " << onewayRoads << ", \"turn_rules\": " << turnRules
      << ", \"areas\": " << areas << ", \"points\": " << points
      << ", \"settlements\": " << settlements << ", \"bytes\": " << bytes
      << ", \"roads_by_class\": " << JsonMap(roadsByClass)
      << ", \"areas_by_class\": " << JsonMap(areasByClass)
      << ", \"points_by_type\": " << JsonMap(pointsByType) << "}\n";
  return out.str();
}

std::string MapStats::Text() const {
  std::ostringstream out;
  char km[32];
  // One decimal in the text form, so 12.345 km prints as 12.3.
  std::snprintf(km, sizeof km, "%.1f", roadKm);
  out << "cells:        " << (cells.contains(2) ? cells.at(2) : 0) << " detailed, "
      << (cells.contains(3) ? cells.at(3) : 0) << " overview\n"
      << "roads:        " << roads << " (" << km << " km, " << namedRoads << " named, "
      << onewayRoads << " one-way)\n"
      << "turn rules:   " << turnRules << "\n"
      << "areas/lines:  " << areas << "\n"
      << "points:       " << points << " (" << settlements << " settlements)\n"
      << "bytes:        " << bytes << "\n";
  // Each breakdown is one line of space-separated key:value pairs in ascending key order, and only
  // the label appears when the map is empty.
  out << "roads by class:";
  for (auto const & [k, v] : roadsByClass) out << " " << k << ":" << v;
  out << "\nareas by class:";
  for (auto const & [k, v] : areasByClass) out << " " << k << ":" << v;
  out << "\npoints by type:";
  for (auto const & [k, v] : pointsByType) out << " " << k << ":" << v;
  out << "\n";
  return out.str();
}

}  // namespace compiler
