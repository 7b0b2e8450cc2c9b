#pragma once
// The compiled map before it becomes bytes: one `CellModel` per detailed (1/8-degree) or
// overview (1-degree) tile, holding the node table, road records, background records, points and
// turn rules exactly as the cell encoder lays them out. Texts stay UTF-8 with their language
// code; the encoder converts them to the code page of the language's character-set group.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace compiler {

// A map position in units of 2^-20 degree: x = longitude, y = latitude.
struct MapPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  auto operator<=>(MapPoint const &) const = default;
  friend MapPoint operator+(MapPoint a, MapPoint b) { return MapPoint{a.x + b.x, a.y + b.y}; }
};

inline constexpr std::int32_t kUnitsPerDegree = 1 << 20;
inline constexpr std::int32_t kMaxLongitude = 0x0B400000;
inline constexpr std::int32_t kMaxLatitude = 0x05A00000;
inline constexpr int kFineShift = 17;  // 1/8 degree
inline constexpr int kFineColumns = 2880;
inline constexpr int kFineRows = 1440;
inline constexpr int kLevelDetailed = 2;
inline constexpr int kLevelOverview = 3;
// Border crossings are snapped to this grid (in units) so that the crossing node has the same
// `MapPoint` in both cells at any coordinate step and in the overview cell of the same tile.
inline constexpr std::int32_t kBorderSnap = 32;

inline int FineColumn(std::int32_t x) { return (x + kMaxLongitude) >> kFineShift; }
inline int FineRow(std::int32_t y) { return (y + kMaxLatitude) >> kFineShift; }

// Identity of a cell: its level and the fine indices of its south-west fine tile.
struct TileId {
  int level = kLevelDetailed;
  int row = 0;
  int column = 0;
  auto operator<=>(TileId const &) const = default;
  // Number of fine tiles along each side (1 or 8).
  int Span() const { return level == kLevelOverview ? 8 : 1; }
  MapPoint Centre() const;
  // West, south, east, north borders in units (east and north are the next tile's borders).
  std::int32_t West() const { return column * (1 << kFineShift) - kMaxLongitude; }
  std::int32_t South() const { return row * (1 << kFineShift) - kMaxLatitude; }
  std::int32_t East() const { return West() + Span() * (1 << kFineShift); }
  std::int32_t North() const { return South() + Span() * (1 << kFineShift); }
  int DegreeTile() const { return (row >> 3) * 360 + (column >> 3); }
  int SubTile() const { return (row & 7) * 8 + (column & 7); }
};

TileId DetailedTileOf(MapPoint p);
TileId OverviewTileOf(MapPoint p);

// A text with the language code of its name class (0 = not known). The first entry of a
// `Names` list is the primary name, the others are the same name in other languages.
struct Name {
  std::string text;
  std::uint8_t language = 0;
  bool operator==(Name const &) const = default;
};
using Names = std::vector<Name>;

// Road word D bits.
inline constexpr std::uint16_t kRoadWordFerry = 1u << 0;
inline constexpr std::uint16_t kRoadWordTrack = 1u << 7;
inline constexpr std::uint16_t kRoadWordToll = 1u << 8;
inline constexpr int kRoadTypeShift = 3;  // bits 3-6: road type
inline constexpr std::uint16_t kRoadTypeStreet = 1;
inline constexpr std::uint16_t kRoadTypeParking = 3;
inline constexpr std::uint16_t kRoadTypePedestrian = 9;

inline constexpr std::uint8_t kDirectionBoth = 0;
inline constexpr std::uint8_t kDirectionForward = 2;
inline constexpr std::uint8_t kDirectionClosed = 3;

inline constexpr int kMaxRoadNodes = 31;
inline constexpr int kMaxNameBytes = 63;
inline constexpr std::size_t kMaxCellNodes = 32763;
inline constexpr std::size_t kMaxBackgroundRecords = 32767;

// House numbers of one side of one segment: the numbers at the segment's first and last node
// (0 = no numbers on this side of the segment).
struct HouseRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(HouseRange const &) const = default;
};

struct RoadSide {
  Names settlement;        // table 1, kind 1
  std::string postcode;    // table 3
  std::vector<HouseRange> numbers;  // per segment, empty when the side has none
  bool stepOne = false;    // numbers on this side go 1, 2, 3 rather than 1, 3, 5
};

struct RoadRecord {
  std::vector<std::uint16_t> nodes;            // indices into the cell's node table
  std::vector<std::vector<MapPoint>> shape;    // per segment, the vertices between its nodes
  std::uint8_t roadClass = 0;                  // 0..31
  std::uint8_t direction = kDirectionBoth;
  std::uint16_t roadWord = 0;                  // D
  Names street;                                // label
  std::string ref;                             // road number (label of mode 28)
  std::uint8_t speedTens = 0;                  // segment speed / 10 km/h, 0 = class default
  bool raised = false;                         // segment value F = 1 (bridges)
  RoadSide left;
  RoadSide right;
  std::int64_t wayId = 0;                      // for diagnostics and tests
  int subTile = 0;                             // overview cells order roads by sub-tile
};

struct AreaRecord {
  std::uint16_t featureClass = 0;
  std::vector<MapPoint> points;  // closed areas repeat no point; lines are open
  Names names;                   // table 4
  bool isLine = false;
};

struct PointRecord {
  MapPoint position;
  std::uint8_t valueP = 0;     // 2 marks a settlement
  std::uint16_t type = 0;      // map type number (1..216)
  Names names;
  int settlementKind = 0;      // table-1 kind: 1 settlement, 2 suburb, 3 quarter, 4 neighbourhood
  std::string street;
  std::string houseNumber;
  std::string postcode;
  std::string phone;
};

// Forbidden manoeuvre a -> b -> c over node-table indices; c = kRulePairFirst / kRulePairSecond
// mark the two halves of a four-node sequence.
struct TurnRule {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  std::uint16_t c = 0;
  bool operator==(TurnRule const &) const = default;
};
inline constexpr std::uint16_t kRulePairFirst = 0xFFFF;
inline constexpr std::uint16_t kRulePairSecond = 0xFFFE;

struct CellModel {
  TileId tile;
  std::vector<MapPoint> nodes;   // border nodes first
  std::size_t borderNodes = 0;
  std::vector<RoadRecord> roads;
  std::vector<AreaRecord> areas;  // in drawing order
  std::vector<PointRecord> points;
  std::vector<TurnRule> rules;
  // The smallest coordinate step (1, 2, 4, ... units) that holds every coordinate of the cell in
  // a signed 16-bit offset from the centre.
  int Step() const;
};

using CellMap = std::map<TileId, CellModel>;

}  // namespace compiler
