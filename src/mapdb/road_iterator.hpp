#pragma once
// Roads of a cell's route block, decoded one record at a time from the road stream. The
// iterator's state is plain data: copy it to keep a position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mapdb/house_numbers.hpp"
#include "mapdb/map_point.hpp"
#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

inline constexpr int kMaxRoadNodes = 31;
inline constexpr int kSubTiles = 64;

struct RoadNode {
  MapPoint position;
  std::uint16_t index = 0;     // into the cell's node table
  std::int32_t lengthM = 0;    // segment to the next node
  std::uint16_t firstShape = 0;
  std::uint16_t shapeCount = 0;
};

struct RoadSegment {
  std::uint16_t leftZip = kNoIndex;  // table 3
  std::uint16_t rightZip = kNoIndex;
  std::uint16_t leftSettlement = kNoIndex;  // table 1, kind 1
  std::uint16_t rightSettlement = kNoIndex;
  std::uint16_t leftPart = kNoIndex;  // table 1, other kinds
  std::uint16_t rightPart = kNoIndex;
  std::uint16_t roadNumber = kNoIndex;  // label of mode 28
  std::uint8_t e = 0;
  std::uint8_t f = 0;
  std::uint16_t speedKmh = 0;
};

struct RoadRecord {
  std::uint16_t header = 0;
  int group = 1;  // 1 or 2
  std::uint16_t roadWordD = 0;
  std::uint16_t valueA = 0;
  std::uint16_t streetLabel = kNoIndex;
  std::uint16_t valueX = 0;
  std::uint16_t valueB = 0;
  std::uint16_t roadNumberLabel = kNoIndex;
  int nodeCount = 0;
  std::array<RoadNode, kMaxRoadNodes> nodes{};
  std::array<RoadSegment, kMaxRoadNodes - 1> segments{};
  std::span<MapPoint> shape;  // the caller's array; shapeCount of them filled
  std::uint32_t shapeCount = 0;
  MapRect bounds = MapRect::Empty();
  HouseNumberSide left;
  HouseNumberSide right;

  int Direction() const { return (header >> 5) & 3; }
  int RoadClass() const { return (header >> 7) & 0x1F; }
  bool HasLeftNumbers() const { return (header & 0x1000) != 0; }
  bool HasRightNumbers() const { return (header & 0x2000) != 0; }
};

// Where a road starts: the road-stream word, the house-number byte and the road's number.
struct RoadPosition {
  std::uint32_t word = 0;
  std::uint32_t house = 0;
  int index = 0;
  bool houseInStep = true;
};

class RoadIterator {
public:
  // Reads the preamble; false when the cell has no roads loaded or the preamble is corrupt.
  bool Begin(QuilGridCell const & cell);
  // The next road with its shape points (into `shape`, as many as fit) and segment lengths.
  bool Next(RoadRecord & road, std::span<MapPoint> shape, bool withLengths = true);
  // The next road's header and node indices only (attributes and geometry are stepped over).
  bool Skip(RoadRecord & road);
  // Road n from the start of the stream.
  bool Nth(int n, RoadRecord & road, std::span<MapPoint> shape);
  RoadPosition Position() const { return m_pos; }
  // Continues at a saved position of the same cell.
  bool SeekTo(RoadPosition const & position);

  int Count() const { return m_count; }
  int Index() const { return m_pos.index; }
  // False once a record turned out corrupt: the rest of the stream cannot be trusted.
  bool Ok() const { return m_ok; }
  std::uint8_t ClassSpeedKmh(int roadClass) const {
    return roadClass >= 0 && roadClass < 32 ? m_classSpeed[roadClass] : 0;
  }
  bool HasSubTileTable() const { return m_hasSubTiles; }
  std::int16_t FirstRoadOfSubTile(int subTile) const {
    return subTile >= 0 && subTile < kSubTiles ? m_firstRoad[subTile] : -1;
  }
  std::int32_t Cos1024() const { return m_cos1024; }
  float UnitsPerMetre() const { return m_unitsPerMetre; }

private:
  bool Decode(RoadRecord & road, std::span<MapPoint> shape, bool full, bool withLengths);
  void DecodeHouseNumbers(RoadRecord & road);

  QuilGridCell const * m_cell = nullptr;
  RoadPosition m_pos;
  std::uint32_t m_firstRoadWord = 0;
  int m_count = 0;
  bool m_ok = false;
  std::array<std::uint8_t, 32> m_classSpeed{};
  std::array<std::int16_t, kSubTiles> m_firstRoad{};
  bool m_hasSubTiles = false;
  std::int32_t m_cos1024 = 1024;
  float m_unitsPerMetre = 0.0F;
};

// Length in metres of one step of dx, dy map units at the given cos1024.
inline std::int64_t StepLengthM(std::int64_t dx, std::int64_t dy, std::int32_t cos1024) {
  std::int64_t const a = (cos1024 * (dx < 0 ? -dx : dx) + 512) >> 10;
  std::int64_t const b = dy < 0 ? -dy : dy;
  std::int64_t const hi = a > b ? a : b;
  std::int64_t const lo = a > b ? b : a;
  return ((246 * hi + 102 * lo) >> 8) * 217 >> 11;
}

}  // namespace mapdb
