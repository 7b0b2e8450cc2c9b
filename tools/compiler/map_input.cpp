/*
 * Reads a compiled map file back into `CellModel`s. `ReadMapFile` loads the whole file, checks the
 * header version, walks a two-level index of cell offsets and lets the map database's reader parse
 * each cell. `Decode` then runs the road, area and point iterators over the parsed cell in turn
 * and converts each name and label to UTF-8 through the code page of its character-set group. Each
 * decoded cell goes to the callback and is unloaded before the next one is read, so only one
 * parsed cell is held at a time.
 */
#include "tools/compiler/map_input.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "mapdb/area_iterator.hpp"
#include "mapdb/cell_source.hpp"
#include "mapdb/extra_route_data.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/quil_grid_cell.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/codepage.hpp"

namespace compiler {
namespace {

// A little-endian reader over a byte vector that it only borrows, so the vector must outlive it.
// `U16` and `U32` do no bounds checks, so callers check `Has` first.
class Bytes {
public:
  explicit Bytes(std::vector<std::byte> const & data) : m_data(data) {}
  // Checks `at <= size` before `n <= size - at`, so `at + n` is never formed and cannot wrap. With
  // 100 bytes, Has(96, 8) is false and Has(100, 0) is true.
  bool Has(std::size_t at, std::size_t n) const { return at <= m_data.size() && n <= m_data.size() - at; }
  std::uint32_t U16(std::size_t at) const {
    return std::to_integer<std::uint32_t>(m_data[at]) | std::to_integer<std::uint32_t>(m_data[at + 1]) << 8;
  }
  // Low half first: bytes 01 02 03 04 give 0x04030201.
  std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }

private:
  std::vector<std::byte> const & m_data;
};

std::string Utf8(mapdb::NameText const & t) {
  return platform::ToUtf8(t.text, platform::CodePageForCharsetGroup(t.group));
}

// Gives at most one name, because only the entry's own text (`kNameThisEntry`) is read. A linked
// translation is not returned, and a missing index or empty text gives an empty list.
Names NameList(mapdb::QuilGridCell const & cell, int table, int index) {
  if (index == mapdb::kNoIndex) return {};
  mapdb::NameText const t = mapdb::EntryText(cell, table, index, mapdb::kNameThisEntry);
  if (t.text.empty()) return {};
  return Names{Name{Utf8(t), static_cast<std::uint8_t>(t.languageCode)}};
}

std::string Label(mapdb::QuilGridCell const & cell, int index) {
  if (index == mapdb::kNoIndex) return {};
  mapdb::LabelText const l = mapdb::GetLabelText(cell, index);
  return platform::ToUtf8(l.name, platform::CodePageForCharsetGroup(l.group));
}

// Overview and detailed cells are told apart only by the half size that `CellEncoder::Encode`
// writes (16 or 2). The tile is recovered from the cell centre.
CellModel Decode(mapdb::QuilGridCell const & cell) {
  CellModel m;
  MapPoint const centre{cell.header.centerX, cell.header.centerY};
  m.tile = cell.header.halfSize == 16 ? OverviewTileOf(centre) : DetailedTileOf(centre);
  // Stops at the smaller of the header count and the decoded array, so an inconsistent count
  // cannot read past the array.
  for (std::size_t i = 0; i < cell.nodeCount && i < cell.nodes.size(); ++i) {
    mapdb::MapPoint const p = cell.ToMap(cell.nodes[i].x, cell.nodes[i].y);
    m.nodes.push_back(MapPoint{p.x, p.y});
  }
  mapdb::ExtraRouteData const extra = mapdb::DecodeExtraRouteData(cell);
  m.borderNodes = extra.borderNodes;
  for (auto const & r : extra.rules) m.rules.push_back(TurnRule{r.a, r.b, r.c});

  mapdb::RoadIterator roads;
  if (roads.Begin(cell)) {
    // One 65536-point buffer is reused for every road. Each node's shape run is a slice of it
    // given by `firstShape` and `shapeCount`.
    std::vector<mapdb::MapPoint> shape(1 << 16);
    mapdb::RoadRecord r;
    while (roads.Next(r, shape, false)) {
      RoadRecord out;
      out.roadClass = static_cast<std::uint8_t>(r.RoadClass());
      out.direction = static_cast<std::uint8_t>(r.Direction());
      out.roadWord = r.roadWordD;
      std::string const street = Label(cell, r.streetLabel);
      if (!street.empty()) out.street.push_back(Name{street, 0});
      out.ref = Label(cell, r.roadNumberLabel);
      // Mirrors the encoder's layout: one node index per road node and one shape list per gap
      // between nodes. A road with 3 nodes gives 3 indices and 2 shape lists, and the loop breaks
      // at the last node because no segment follows it.
      for (int i = 0; i < r.nodeCount; ++i) {
        out.nodes.push_back(r.nodes[static_cast<std::size_t>(i)].index);
        if (i + 1 == r.nodeCount) break;
        auto const & n = r.nodes[static_cast<std::size_t>(i)];
        std::vector<MapPoint> seg;
        for (std::uint32_t k = 0; k < n.shapeCount && n.firstShape + k < r.shapeCount; ++k) {
          auto const p = shape[n.firstShape + k];
          seg.push_back(MapPoint{p.x, p.y});
        }
        out.shape.push_back(std::move(seg));
      }
      // Values are taken in pairs as first and last number, and an odd trailing value is dropped:
      // a count of 5 gives 2 ranges.
      auto numbers = [&](mapdb::HouseNumberSide const & side, RoadSide & to) {
        if (!side.valid) return;
        for (std::size_t k = 0; k + 1 < side.count; k += 2)
          to.numbers.push_back(HouseRange{static_cast<std::uint32_t>(side.values[k].number),
                                          static_cast<std::uint32_t>(side.values[k + 1].number)});
      };
      numbers(r.left, out.left);
      numbers(r.right, out.right);
      // Only the first segment's left settlement and raised flag are read. Right-side settlements,
      // postcodes and later segments do not come back into the model.
      if (r.nodeCount > 1) {
        out.left.settlement = NameList(cell, 1, r.segments[0].leftSettlement);
        out.raised = r.segments[0].f == 1;
      }
      m.roads.push_back(std::move(out));
    }
  }
  mapdb::AreaIterator areas;
  if (areas.Begin(cell)) {
    std::vector<mapdb::MapPoint> pts(mapdb::kAreaDrawCapacity * 64);
    mapdb::AreaRecord a;
    while (areas.Decode(a, pts)) {
      AreaRecord out;
      out.featureClass = a.featureClass;
      out.names = NameList(cell, 4, a.names[0]);
      for (std::uint32_t k = 0; k < a.pointCount; ++k) out.points.push_back(MapPoint{pts[k].x, pts[k].y});
      m.areas.push_back(std::move(out));
    }
  }
  mapdb::PointIterator points;
  if (points.Begin(cell)) {
    mapdb::PointRecord p;
    while (points.Decode(p)) {
      PointRecord out;
      out.position = MapPoint{p.position.x, p.position.y};
      out.valueP = static_cast<std::uint8_t>(p.p);
      // The encoder writes type 0 as `kNoIndex`, so this maps it back to 0.
      out.type = p.type == mapdb::kNoIndex ? 0 : p.type;
      // A settlement index wins over a part index, and a part index wins over the point's own
      // name. Kinds 1 and 2 match what `CellEncoder::Points` uses to pick the field.
      if (p.settlement != mapdb::kNoIndex) {
        out.names = NameList(cell, 1, p.settlement);
        out.settlementKind = 1;
      } else if (p.part != mapdb::kNoIndex) {
        out.names = NameList(cell, 1, p.part);
        out.settlementKind = 2;
      } else if (!p.name.View().empty()) {
        out.names.push_back(Name{platform::ToUtf8(p.name.View(), platform::CodePageForCharsetGroup(p.group)),
                                 static_cast<std::uint8_t>(p.languageCode)});
      }
      out.houseNumber = std::string(p.houseNumber.View());
      out.phone = std::string(p.phone1.View());
      m.points.push_back(std::move(out));
    }
  }
  return m;
}

}  // namespace

bool ReadMapFile(std::string const & hostPath, std::function<void(CellModel const &)> const & fn,
                 std::size_t & badCells, std::string & error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    error = "cannot open " + hostPath;
    return false;
  }
  // The whole file is held in memory, and every index read below is checked against its size.
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> data(raw.size());
  std::memcpy(data.data(), raw.data(), raw.size());
  Bytes const b(data);
  // The header must span at least 184 bytes, and the version word sits at offset 20.
  if (!b.Has(0, 184) || b.U32(20) != 0x00020005) {
    error = hostPath + ": not a map file of version 0x00020005";
    return false;
  }
  std::size_t const level1 = b.U32(32);
  if (!b.Has(level1, 8)) {
    error = hostPath + ": level-one table outside the file";
    return false;
  }
  // The level-one table holds a 16-bit entry count at +2 and the level-two base at +4, followed by
  // 8-byte entries from +8. Since the count is at most 65535, `count * 8` cannot overflow.
  std::size_t const count = b.U16(level1 + 2);
  std::size_t const level2 = b.U32(level1 + 4);
  if (!b.Has(level1 + 8, count * 8)) {
    error = hostPath + ": level-one table runs past the end";
    return false;
  }
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t const e = level1 + 8 + i * 8;
    std::uint32_t const flags = b.U16(e + 2);
    // An entry can give a direct offset (flag 0x2000), a 256-byte block of 64 offsets (flag
    // 0x1000), or both. The top two bits of each offset are masked off, and zero slots in a block
    // are skipped.
    if (flags & 0x2000) offsets.push_back(b.U32(e + 4) & 0x3FFFFFFF);
    if (flags & 0x1000) {
      // The block number is the low 12 bits: flags 0x1003 put the block at level2 + 768.
      std::size_t const block = level2 + (flags & 0xFFF) * 256u;
      if (!b.Has(block, 256)) {
        // A block outside the file counts as one bad cell, even though it could list up to 64.
        ++badCells;
        continue;
      }
      for (std::size_t s = 0; s < 64; ++s)
        if (std::uint32_t const off = b.U32(block + s * 4) & 0x3FFFFFFF; off != 0) offsets.push_back(off);
    }
  }
  mapdb::MemoryCellSource source(data);
  for (std::uint32_t off : offsets) {
    mapdb::QuilGridCell cell;
    // A failed seek or a failed parse is counted, and the remaining offsets are still read.
    if (!source.Seek(off) || !mapdb::ReadCell(source, cell)) {
      ++badCells;
      continue;
    }
    fn(Decode(cell));
    mapdb::UnloadCell(cell);
  }
  // Returns true even when cells were skipped, so callers must look at `badCells`.
  return true;
}

}  // namespace compiler
