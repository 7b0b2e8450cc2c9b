#pragma once
// What each OpenStreetMap object becomes on the map: road class and road word of a way, feature
// class of an area or line, map type number of a point of interest, language code of a name.
// Every choice is one row of a table in classification.cpp with the reason beside it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/compiler/cell_model.hpp"

namespace compiler {

// Read access to an object's tags; nullptr when the key is absent.
class Tags {
public:
  virtual ~Tags() = default;
  virtual char const * Get(char const * key) const = 0;
  bool Is(char const * key, std::string_view value) const {
    char const * v = Get(key);
    return v != nullptr && value == v;
  }
  bool Has(char const * key) const { return Get(key) != nullptr; }
};

// Tags from a plain map (tests, the demo generator).
class MapTags : public Tags {
public:
  MapTags() = default;
  MapTags(std::initializer_list<std::pair<std::string const, std::string>> init) : m_tags(init) {}
  char const * Get(char const * key) const override {
    auto const it = m_tags.find(key);
    return it == m_tags.end() ? nullptr : it->second.c_str();
  }
  std::map<std::string, std::string> & Items() { return m_tags; }

private:
  std::map<std::string, std::string> m_tags;
};

struct RoadStyle {
  std::uint8_t roadClass = 0;
  std::uint16_t roadWord = 0;
  std::uint8_t direction = 0;  // 0 both, 2 along the digitized direction, 3 closed
  bool reverse = false;        // oneway=-1: the nodes are stored reversed
  std::uint8_t speedTens = 0;  // from maxspeed, 0 when not given
  bool raised = false;         // bridge
  bool overview = false;       // carried by the overview cells
};

// Road style of a routable way (highway=* or route=ferry); none for ways that are no roads for
// the navigator (footways, paths, cycleways, construction...).
std::optional<RoadStyle> ClassifyRoad(Tags const & tags);

// Parses a maxspeed value to km/h (numbers, "mph", "walk"); none for "none", "signals" etc.
std::optional<int> ParseMaxSpeed(std::string_view text);

struct AreaStyle {
  std::uint16_t featureClass = 0;
  int layer = 0;            // drawing order: lower layers are drawn first
  bool water = false;       // holes of water areas are islands
  bool overview = false;    // big ones are carried by the overview cells
};
// Feature class of a closed area (from a closed way or an assembled multipolygon).
std::optional<AreaStyle> ClassifyArea(Tags const & tags);
// Feature class of a line: waterways, railways, administrative borders.
std::optional<AreaStyle> ClassifyLine(Tags const & tags);
// Feature class of the hole of an area of this style.
std::uint16_t HoleClass(AreaStyle const & outer);
inline constexpr int kLayerLines = 100;

struct PlaceStyle {
  std::uint16_t type = 0;   // map type number
  int kind = 1;             // table-1 kind: 1 settlement, others parts of a settlement
  bool overview = false;    // towns and cities also go into the overview cells
};
std::optional<PlaceStyle> ClassifyPlace(Tags const & tags);

// Map type number (1..216) of a point of interest; 0 for none.
std::uint16_t ClassifyPoi(Tags const & tags);

// Map type number of a POI type code (0x1101 -> 1 ... 0x5408 -> 216); 0 for an unknown code.
std::uint16_t MapTypeNumber(std::uint16_t typeCode);

// Language code of an OSM language suffix ("hu" -> 67); 0 when the language has no code.
std::uint8_t LanguageCode(std::string_view osmLanguage);
// Character-set group of a language code (the map database's language table).
int CharsetGroup(std::uint8_t languageCode);
// Code for a name whose language is not known, chosen by the letters it uses: 1 (western),
// 2 (central European), 4 (Cyrillic), 3 (Greek).
std::uint8_t ScriptLanguage(std::string_view utf8);

}  // namespace compiler
