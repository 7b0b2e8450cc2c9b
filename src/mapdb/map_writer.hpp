#pragma once
// The writer of our own map files: text, route, background and point blocks, cells with their
// headers, and ".multi" files with the level-one table and level-two blocks. It encodes what
// the readers decode, picking the compact forms (byte deltas, packed runs, delta-coded
// attributes). Coordinates in the inputs are stored units: map position = centre + step * value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdb/extra_route_data.hpp"
#include "mapdb/house_numbers.hpp"
#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

struct StoredPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(StoredPoint const &, StoredPoint const &) = default;
};

// ---- text block
struct NameEntryData {
  std::string text;  // 8-bit, at most 63 bytes
  std::uint8_t nameClass = 0;
  std::uint8_t kind = 0;
  std::uint8_t link = 0;  // 1 next entry is the same name, 2 the previous one is
};
struct LabelData {
  std::string text;
  std::uint8_t nameClass = 0;
  std::uint8_t mode = 0;  // 0..27 companion index, 28 road number, 29..31 "|" forms
};
struct CompanionData {
  std::string text;
  std::uint8_t mode = 0;  // 1 before the name with a blank, 2 directly after
};
struct TextBlockData {
  std::array<std::uint8_t, 8> languages{255, 255, 255, 255, 255, 255, 255, 255};
  std::array<std::vector<NameEntryData>, 4> tables;  // tables 1..4
  std::vector<LabelData> labels;
  std::vector<CompanionData> companions;  // at most 28
};

// ---- route block
struct SegmentData {
  std::uint16_t leftSettlement = kNoIndex;  // table 1 entries of kind 1
  std::uint16_t leftPart = kNoIndex;        // table 1 entries of other kinds
  bool rightSameAsLeft = true;
  std::uint16_t rightSettlement = kNoIndex;  // index >= 2 when given
  std::uint16_t rightPart = kNoIndex;
  std::uint16_t leftZip = kNoIndex;
  std::uint16_t rightZip = kNoIndex;
  std::uint16_t roadNumber = kNoIndex;  // a label of mode 28
  std::uint8_t e = 0;                   // 0..15
  std::uint8_t f = 0;                   // 0..15
  std::uint16_t speedKmh = 0;           // class default, or a multiple of 10 up to 150
  std::vector<StoredPoint> shape;       // points between this segment's two nodes
};
struct RoadData {
  int group = 1;
  int direction = 0;   // 0..3
  int roadClass = 1;   // 1..31
  std::uint16_t valueA = 0;
  std::uint16_t valueB = 0;       // 10 bits
  std::uint16_t valueX = 0;       // 10 bits
  std::uint16_t roadWordD = 0;    // 0 = none; else the 10-bit value of a sub-6 word
  std::uint16_t streetLabel = kNoIndex;
  std::vector<std::uint16_t> nodes;  // 2..31 node-table indices
  std::vector<SegmentData> segments;  // nodes.size() - 1
  std::optional<std::vector<HouseNumber>> left;  // 2 per segment: start, end
  std::optional<std::vector<HouseNumber>> right;
};
struct RouteBlockData {
  std::vector<NodeXY> nodes;
  std::optional<std::array<std::uint8_t, 32>> classSpeeds;
  std::optional<std::array<std::int16_t, 64>> firstRoadOfSubTile;
  std::vector<RoadData> roads;  // group 1 first
  std::optional<ExtraRouteData> extra;
};

// ---- background block
struct AreaData {
  std::uint16_t featureClass = 0;
  std::array<std::uint16_t, 3> names{kNoIndex, kNoIndex, kNoIndex};
  std::uint16_t value = 0;
  std::vector<StoredPoint> points;  // no two consecutive points equal
};

// ---- point block
struct PointTextData {
  int code = 0;  // 0..8 inline text codes
  int nameClass = 0;
  std::string text;
};
struct PhoneData {
  int code = 9;  // 9 first, 10 second number
  bool plus = false;
  int layout = 0;
  std::string digits;  // "0".."9", at most 31
};
struct PointData {
  StoredPoint position;
  std::uint16_t p = 0;
  std::uint16_t q = 0;
  std::uint16_t settlement = kNoIndex;
  std::uint16_t part = kNoIndex;
  std::uint16_t zip = kNoIndex;
  std::uint16_t name1 = kNoIndex;
  std::uint16_t name2 = kNoIndex;
  std::uint16_t type = kNoIndex;
  std::uint16_t street = kNoIndex;
  std::vector<PointTextData> texts;
  std::vector<PhoneData> phones;
  int houseNumberValue = -1;  // 0..2047 as a number, -1 none
};
struct PointBlockData {
  std::vector<PointData> points;
  std::size_t part1Count = 0;  // the first part1Count points form part 1
};

struct CellData {
  std::int32_t centerX = 0;
  std::int32_t centerY = 0;
  std::uint8_t halfSize = 2;
  std::uint8_t step = 1;
  std::optional<TextBlockData> text;
  std::optional<RouteBlockData> route;
  std::optional<std::vector<AreaData>> background;
  std::optional<PointBlockData> points;
};

// Encoders of the raw block data (before compression); false with `error` on a value the
// format cannot hold.
bool EncodeTextData(TextBlockData const & desc, std::vector<std::byte> & header,
                    std::vector<std::byte> & data, std::string & error);
bool EncodeRoadStream(RouteBlockData const & desc, bool hasText, std::vector<std::uint16_t> & words,
                      std::vector<std::byte> & houseNumbers, std::string & error);
bool EncodeHouseNumbers(std::vector<HouseNumber> const & values, std::vector<std::byte> & out,
                        std::string & error);
bool EncodeBackground(std::vector<AreaData> const & areas, std::vector<std::byte> & out,
                      std::string & error);
bool EncodePoints(std::vector<PointData> const & points, std::size_t from, std::size_t to,
                  StoredPoint & running, std::vector<std::byte> & out, std::string & error);
std::vector<std::byte> EncodeExtraRouteData(ExtraRouteData const & extra);

// A whole cell: header and blocks, offsets relative to the cell's first byte.
bool EncodeCell(CellData const & desc, std::vector<std::byte> & out, std::string & error);

// ---- .multi files
inline constexpr std::uint32_t kMultiVersion = 0x00020005;
inline constexpr std::size_t kMultiHeaderSize = 184;

struct MultiCellData {
  int level = 2;       // 2 detailed (one fine tile), 3 overview (one degree tile)
  int fineLatitude = 0;   // fine tile indices; for level 3 any fine tile of the degree tile
  int fineLongitude = 0;
  std::vector<std::byte> cell;  // EncodeCell output
};
struct MultiFileData {
  std::uint32_t headerValue24 = 0;
  std::string firstText;   // at offset 116, at most 63 bytes
  std::string secondText;  // at offset 52, at most 63 bytes
  std::uint16_t value180 = 0;
  std::uint8_t fileType = 3;
  std::uint32_t version = kMultiVersion;
  std::vector<MultiCellData> cells;
};

bool BuildMultiFile(MultiFileData const & desc, std::vector<std::byte> & out, std::string & error);
// Builds and writes through a temporary name renamed into place; 0 or errno (EINVAL with
// `error` when building failed).
int WriteMultiFile(std::string_view devicePath, MultiFileData const & desc, std::string & error);
int WriteMultiHostFile(std::string const & hostPath, MultiFileData const & desc,
                       std::string & error);

}  // namespace mapdb
