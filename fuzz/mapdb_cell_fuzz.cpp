// The cell reader: either a whole cell as stored in a map file (header, compressed blocks), or
// the four blocks' decompressed data handed straight to the decoders and the three iterators.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mapdb/area_iterator.hpp"
#include "mapdb/byte_reader.hpp"
#include "mapdb/extra_route_data.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace mapdb;

// Answers every message box with kIdOk without showing it, so a box raised while a cell is read
// returns at once.
struct Silent final : platform::MessageBoxService {
  int Show(platform::MessageBoxRecord const &) override { return platform::kIdOk; }
};

// Drives every reader over one cell: roads with their label and settlement texts, then areas and
// points, then the text tables and the extra route data. Each iterator is copied right after
// Begin, so the copy walks the same records a second way: Skip to the end, then Nth for the middle
// index.
void Exercise(QuilGridCell const & cell) {
  // One static buffer is shared by all calls; std::span::first needs its count to be at most 4096,
  // so 7, 3 and kAreaDrawCapacity must stay within it.
  static std::vector<MapPoint> shape(4096);
  static LanguagePreference const prefs[] = {{34, 1}, {67, 2}, {255, 255}};
  QuilGridCell & mutableCell = const_cast<QuilGridCell &>(cell);
  // The cell is taken const but the mask is stored into it, before any name lookup reads it.
  mutableCell.namePreferenceMask = ComputeNamePreferenceMask(cell, prefs);
  RoadIterator roads;
  RoadRecord road;
  if (roads.Begin(cell)) {
    RoadIterator copy = roads;
    int n = 0;
    // Odd-numbered roads get only 7 shape points. The bound is checked after Next, so at most 5001
    // roads are decoded.
    while (roads.Next(road, std::span(shape).first(n % 2 ? 7 : shape.size())) && n < 5000) {
      // Segments are read for indexes 0 to nodeCount - 2; a node count of 0 or 1 reads none.
      for (int i = 0; i + 1 < road.nodeCount; ++i) {
        GetLabelText(cell, road.segments[i].roadNumber);
        EntryText(cell, 1, road.segments[i].leftSettlement);
      }
      GetLabelText(cell, road.streetLabel);
      ++n;
    }
    while (copy.Skip(road)) {}
    copy.Nth(n / 2, road, shape);
  }
  AreaIterator areas;
  AreaRecord area;
  if (areas.Begin(cell)) {
    AreaIterator copy = areas;
    int n = 0;
    while (areas.Decode(area, std::span(shape).first(n % 2 ? 3 : kAreaDrawCapacity))) ++n;
    while (copy.Skip(area)) {}
    copy.Nth(n / 2, area, shape);
  }
  PointIterator points;
  PointRecord point;
  if (points.Begin(cell)) {
    PointIterator copy = points;
    int n = 0;
    while (points.Decode(point)) ++n;
    while (copy.NextPosition(point)) {}
    copy.Nth(n / 2, point);
  }
  // Indexes 0 to 39 in four tables and three modes go beyond whatever counts the cell declares.
  for (int t = 1; t <= 4; ++t)
    for (int i = 0; i < 40; ++i)
      for (int mode : {kNamePreferred, kNameThisEntry, kNameLinked}) EntryText(cell, t, i, mode);
  for (int i = 0; i < 40; ++i) GetLabelText(cell, i);
  DecodeExtraRouteData(cell);
}

// Blocks straight from the input: a 24-byte preamble of sizes and header fields, then the data.
void DirectBlocks(std::span<std::byte const> data) {
  // A short read makes Ok false, and the input is dropped before any block is taken.
  detail::ByteReader r(data);
  QuilGridCell cell;
  cell.flags = cell_flags::kHeader;
  cell.header.step = r.U8();
  cell.header.centerY = r.I32();
  std::uint16_t const textSize = r.U16();
  // Keeps the node count at 63 or fewer.
  std::uint16_t const nodes = r.U16() % 64;
  std::uint16_t const roadWords = r.U16();
  std::uint16_t const houseSize = r.U16();
  std::uint16_t const extraSize = r.U16();
  std::uint16_t const backgroundSize = r.U16();
  std::uint16_t const pointSize1 = r.U16();
  std::uint16_t const pointSize2 = r.U16();
  std::uint8_t const counts = r.U8();
  if (!r.Ok()) return;
  auto take = [&](std::size_t n) {
    // A declared size larger than what is left gives a shorter block, and the blocks after it come
    // out empty.
    n = std::min(n, r.Remaining());
    std::string_view const t = r.Text(n);
    return std::vector<std::byte>(reinterpret_cast<std::byte const *>(t.data()),
                                  reinterpret_cast<std::byte const *>(t.data()) + t.size());
  };
  auto const textChunk = take(textSize);
  // The first 40 bytes are the text header and the rest is text; a shorter chunk leaves the text
  // flag unset.
  if (textChunk.size() >= 40) {
    cell.text.assign(textChunk.begin() + 40, textChunk.end());
    detail::ByteReader h(textChunk);
    h.U32();
    for (auto & l : cell.textHeader.languages) l = h.U8();
    cell.textHeader.poolWordOffset = h.U32();
    h.U16();
    cell.textHeader.companionWordOffset = h.U16();
    // Five count and word-offset pairs, read in the listed order.
    for (TableRef * t : {&cell.textHeader.table3, &cell.textHeader.table2, &cell.textHeader.table1,
                         &cell.textHeader.labels, &cell.textHeader.table4}) {
      t->count = h.U16();
      t->wordOffset = h.U16();
    }
    cell.flags |= cell_flags::kText;
  }
  auto const nodeBytes = take(std::size_t{nodes} * 4);
  // Counts only whole nodes actually taken: 10 declared with 22 bytes left gives 5. The vector
  // holds kSpareNodes more than that.
  cell.nodeCount = static_cast<std::uint16_t>(nodeBytes.size() / 4);
  cell.nodes.resize(cell.nodeCount + kSpareNodes);
  std::memcpy(cell.nodes.data(), nodeBytes.data(), std::size_t{cell.nodeCount} * 4);
  auto const stream = take(std::size_t{roadWords} * 2);
  // An odd trailing byte is dropped.
  cell.roadStream.resize(stream.size() / 2);
  std::memcpy(cell.roadStream.data(), stream.data(), cell.roadStream.size() * 2);
  // One byte sets all the counts: 0xA5 gives road groups 37 and 1, background count 495, and point
  // counts 5 and 10.
  cell.roadsGroup1 = counts & 0x7F;
  cell.roadsGroup2 = counts >> 7;
  cell.flags |= cell_flags::kRoads;
  cell.houseNumbers = take(houseSize);
  if (!cell.houseNumbers.empty()) cell.flags |= cell_flags::kHouseNumbers;
  cell.extraRoute = take(extraSize);
  if (!cell.extraRoute.empty()) cell.flags |= cell_flags::kExtraRoute;
  cell.background = take(backgroundSize);
  cell.backgroundSize = static_cast<std::uint32_t>(cell.background.size());
  cell.backgroundCount = static_cast<std::int16_t>(counts * 3);
  cell.flags |= cell_flags::kBackground;
  cell.points = take(pointSize1);
  cell.pointSize1 = static_cast<std::int32_t>(cell.points.size());
  auto const part2 = take(pointSize2);
  // Part 2 follows part 1 in one buffer, with the two sizes kept apart.
  cell.points.insert(cell.points.end(), part2.begin(), part2.end());
  cell.pointSize2 = static_cast<std::int32_t>(part2.size());
  cell.pointCount1 = static_cast<std::int16_t>(counts & 15);
  cell.pointCount2 = static_cast<std::int16_t>(counts >> 4);
  cell.flags |= cell_flags::kPointPart1 | cell_flags::kPointPart2;
  Exercise(cell);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  static Silent silent;
  // Installed once and kept for every later input.
  static platform::ScopedMessageBoxService const scope(silent);
  if (size < 1) return 0;
  std::span<std::byte const> const bytes(reinterpret_cast<std::byte const *>(data) + 1, size - 1);
  // An odd first byte reads a stored cell; an even one builds the blocks straight from the bytes.
  if (data[0] & 1) {
    MemoryCellSource source(bytes);
    QuilGridCell cell;
    if (ReadCell(source, cell)) Exercise(cell);
    // Runs whether or not ReadCell succeeded, so a partly read cell is released too.
    UnloadCell(cell);
  } else {
    DirectBlocks(bytes);
  }
  return 0;
}
