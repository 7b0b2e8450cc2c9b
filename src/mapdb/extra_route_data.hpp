#pragma once
// The routing extras of a route block: forbidden manoeuvres as node triples and the number of
// border nodes (nodes 0..N-1 of the node table lie on the cell's border).

#include <array>
#include <cstdint>
#include <vector>

#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

struct TurnRule {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;  // 0xFFFF / 0xFFFE pair up two triples into a four-node sequence
  friend bool operator==(TurnRule const &, TurnRule const &) = default;
};

struct ExtraRouteData {
  std::uint16_t borderNodes = 0;
  std::uint8_t value = 0;  // kept with the cell graph
  std::vector<TurnRule> rules;
};

// Empty (no rules, no border nodes) without extra data; triples past the end are not read.
ExtraRouteData DecodeExtraRouteData(QuilGridCell const & cell);

}  // namespace mapdb
