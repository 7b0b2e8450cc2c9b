#pragma once
// What the compiler keeps of the OpenStreetMap input after reading it: classified roads with
// their node ids and positions, areas with their rings, lines, settlements, points of interest,
// address points and turn restrictions. Independent of tiles and of the byte format.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/compiler/cell_model.hpp"
#include "tools/compiler/classification.hpp"

namespace compiler {

struct WayNode {
  std::int64_t id = 0;
  MapPoint position;
};

struct RoadWay {
  std::int64_t id = 0;
  std::vector<WayNode> nodes;  // in driving direction for one-way roads
  RoadStyle style;
  Names names;
  std::string ref;
};

struct AreaShape {
  std::int64_t id = 0;
  AreaStyle style;
  std::vector<MapPoint> outer;                 // closed ring, first point not repeated
  std::vector<std::vector<MapPoint>> holes;
  Names names;
};

struct LineShape {
  std::int64_t id = 0;
  AreaStyle style;
  std::vector<MapPoint> points;
  Names names;
};

struct Place {
  MapPoint position;
  PlaceStyle style;
  Names names;
  std::int64_t id = 0;
};

struct Poi {
  MapPoint position;
  std::uint16_t type = 0;
  Names names;
  std::string street;
  std::string houseNumber;
  std::string postcode;
  std::string phone;
};

struct Address {
  MapPoint position;
  std::string street;
  std::uint32_t number = 0;  // leading number of addr:housenumber
  std::string postcode;
  std::string city;
};

struct Restriction {
  std::int64_t id = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t viaNode = 0;  // 0 when the via member is a way
  std::int64_t viaWay = 0;
  bool only = false;         // only_*: every other exit is forbidden
};

// What the compile read and what it left out, for the summary.
struct Summary {
  std::uint64_t nodes = 0;
  std::uint64_t ways = 0;
  std::uint64_t relations = 0;
  std::uint64_t roads = 0;      // road records written to detailed cells
  std::uint64_t areas = 0;
  std::uint64_t lines = 0;
  std::uint64_t points = 0;
  std::uint64_t turnRules = 0;
  std::uint64_t cells = 0;
  std::uint64_t bytes = 0;
  std::map<std::string, std::uint64_t> skipped;  // reason -> count
  void Skip(std::string const & reason, std::uint64_t n = 1) { skipped[reason] += n; }
};

struct OsmData {
  std::vector<RoadWay> roads;
  std::vector<AreaShape> areas;
  std::vector<LineShape> lines;
  std::vector<Place> places;
  std::vector<Poi> pois;
  std::vector<Address> addresses;
  std::vector<Restriction> restrictions;
};

// Builds a name list from "name" and "name:xx" tags (empty without "name"): the primary name
// first, with the language of the "name:xx" tag that repeats it, else `defaultLanguage` when
// its code page holds the text, else the language its letters suggest; then the other
// languages that have a code.
Names NamesFromTags(Tags const & tags, std::uint8_t defaultLanguage = 0, char const * key = "name");

}  // namespace compiler
