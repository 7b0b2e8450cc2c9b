#pragma once
// One tile of the vector map in memory: its 32-byte header and up to four loaded blocks (texts,
// roads, background, points), with the readers that load and unload them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mapdb/cell_source.hpp"
#include "mapdb/map_point.hpp"

namespace mapdb {

inline constexpr std::uint16_t kCellMagic = 2313;  // 0x0909
inline constexpr std::size_t kCellHeaderSize = 32;
inline constexpr std::size_t kTextHeaderSize = 40;
inline constexpr std::size_t kRouteHeaderSize = 24;
inline constexpr std::size_t kBackgroundHeaderSize = 8;
inline constexpr std::size_t kPointHeaderSize = 12;
inline constexpr std::uint16_t kMaxNodes = 32763;
inline constexpr std::uint16_t kSpareNodes = 4;  // slots the router fills with route points
inline constexpr std::uint32_t kMaxBackgroundRecords = 32767;
inline constexpr std::uint16_t kNoIndex = 0xFFFF;  // a name or label index that was not given

namespace cell_flags {
inline constexpr std::uint32_t kHeader = 0x001;
inline constexpr std::uint32_t kRouteHeader = 0x004;
inline constexpr std::uint32_t kText = 0x008;
inline constexpr std::uint32_t kRoads = 0x020;
inline constexpr std::uint32_t kExtraRoute = 0x040;
inline constexpr std::uint32_t kHouseNumbers = 0x100;
inline constexpr std::uint32_t kPointPart1 = 0x200;
inline constexpr std::uint32_t kPointPart2 = 0x400;
inline constexpr std::uint32_t kBackground = 0x800;
}  // namespace cell_flags

struct CellHeader {
  std::array<std::uint8_t, 4> lead{};  // not interpreted
  std::int32_t centerX = 0;
  std::int32_t centerY = 0;
  std::uint8_t halfSize = 0;  // in units of 32768
  std::uint8_t step = 0;      // coordinate = centre + step * stored value
  std::uint16_t magic = 0;
  std::uint32_t textOffset = 0;  // relative to the header's file position; 0 = absent
  std::uint32_t routeOffset = 0;
  std::uint32_t pointOffset = 0;
  std::uint32_t backgroundOffset = 0;
};

struct TableRef {
  std::uint16_t count = 0;
  std::uint16_t wordOffset = 0;  // 32-bit words from the start of the text data
};

struct TextHeader {
  std::uint32_t size = 0;
  std::array<std::uint8_t, 8> languages{};  // per name class; 255 = none
  std::uint32_t poolWordOffset = 0;
  std::uint16_t unused = 0;
  std::uint16_t companionWordOffset = 0;
  TableRef table3;  // postal codes
  TableRef table2;
  TableRef table1;  // settlements and their parts
  TableRef labels;  // street names and road numbers
  TableRef table4;  // names of areas and other names
};

struct NodeXY {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Zero-filled when unloaded. Block data are owned vectors; the byte count charges them to the
// cache's memory limit.
struct QuilGridCell {
  CellHeader header;
  std::uint32_t filePosition = 0;
  std::uint32_t key = 0;
  std::int32_t bytesAllocated = 0;
  std::uint32_t flags = 0;
  std::uint64_t detailMask = 0;

  TextHeader textHeader;
  std::vector<std::byte> text;
  std::uint64_t namePreferenceMask = 0;

  std::uint16_t nodeCount = 0;
  std::vector<NodeXY> nodes;  // nodeCount + kSpareNodes entries
  std::vector<std::uint16_t> roadStream;
  std::uint16_t roadsGroup1 = 0;
  std::uint16_t roadsGroup2 = 0;
  std::vector<std::byte> houseNumbers;
  std::vector<std::byte> extraRoute;
  std::uint32_t routeExtraOffset = 0;
  std::uint32_t routeHouseOffset = 0;
  std::uint32_t roadStreamSize = 0;
  std::uint32_t houseStreamSize = 0;
  std::uint16_t extraRouteSize = 0;

  std::vector<std::byte> background;
  std::uint32_t backgroundSize = 0;
  std::int16_t backgroundCount = 0;

  std::vector<std::byte> points;
  std::int32_t pointSize1 = 0;
  std::int32_t pointSize2 = 0;
  std::int16_t pointCount1 = 0;
  std::int16_t pointCount2 = 0;

  MapRect rect;

  bool Has(std::uint32_t flag) const { return (flags & flag) != 0; }
  MapPoint Center() const { return {header.centerX, header.centerY}; }
  // Stored coordinates to map units: centre + step * (x, y).
  MapPoint ToMap(std::int32_t x, std::int32_t y) const {
    return {static_cast<std::int32_t>(header.centerX + static_cast<std::int64_t>(header.step) * x),
            static_cast<std::int32_t>(header.centerY + static_cast<std::int64_t>(header.step) * y)};
  }
};

// Each reader warns and fails as the map format prescribes; a block whose data come short is
// left unloaded and the rest of the cell stays usable.
bool ReadHeader(CellSource & file, QuilGridCell & cell);
bool ReadTextBlock(CellSource & file, QuilGridCell & cell);
bool ReadRouteBlock(CellSource & file, QuilGridCell & cell, bool withRoads);
bool ReadBackgroundBlock(CellSource & file, QuilGridCell * cell);
bool ReadPointBlock(CellSource & file, QuilGridCell & cell);

void UnloadTextBlock(QuilGridCell & cell);
void UnloadRouteBlock(QuilGridCell & cell);
void UnloadBackgroundBlock(QuilGridCell & cell);
void UnloadPointBlock(QuilGridCell & cell);
// Unloads every block, then zero-fills the record.
void UnloadCell(QuilGridCell & cell);

// Header, text, route (with roads), background and point blocks in turn; false only when the
// header does not read.
bool ReadCell(CellSource & file, QuilGridCell & cell);

// The largest block the readers accept, whatever a header claims.
inline constexpr std::uint32_t kMaxBlockBytes = 64U << 20;

}  // namespace mapdb
