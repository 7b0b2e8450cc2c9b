/*
 * Loads one map cell from a CellSource. ReadHeader must succeed first, because every block reader
 * checks the header flag and finds its block at the header's file position plus a stored offset.
 * Each block has a small fixed header followed by a compressed stream. The stream's length is
 * checked against the rest of the file and kMaxBlockBytes before any allocation. Every loaded
 * vector is charged to bytesAllocated when allocated and uncharged on failure or unload, and a
 * flag bit records which blocks are present. Readers refuse a block whose flag is already set, and
 * ReadCell chains them while ignoring block failures.
 */
#include "mapdb/quil_grid_cell.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "core/message.hpp"
#include "mapdb/byte_reader.hpp"

namespace mapdb {

namespace {

// Shared warning text for block readers called before the header has been read; the caption names
// the caller.
constexpr char kNotInitialized[] = "Block is NOT initialized!";

using detail::ByteReader;

// A compressed stream of `length` raw bytes needs at least one 12-byte header per 32768 bytes
// and, deflated at the best ratio zlib reaches, about a thousandth of its size: refuse lengths
// that the rest of the file cannot hold before allocating for them.
bool PlausibleLength(CellSource & file, std::uint64_t length) {
  // Example: a length of 65536 spans 2 blocks and needs at least 2 * 12 + 65536 / 1100 = 24 + 59 =
  // 83 bytes left; a position past the end gives a negative remainder and fails.
  if (length > kMaxBlockBytes) return false;
  std::int64_t const remaining = file.Size() - file.Position();
  std::uint64_t const blocks = (length + 32767) / 32768;
  return remaining >= 0 &&
         static_cast<std::uint64_t>(remaining) >= blocks * 12 + length / 1100;
}

// Positions above INT64_MAX are refused so the signed cast cannot wrap to a negative offset;
// otherwise the result is the source's own Seek outcome.
bool SeekTo(CellSource & file, std::uint64_t position) {
  return position <= static_cast<std::uint64_t>(INT64_MAX) &&
         file.Seek(static_cast<std::int64_t>(position));
}

// Succeeds only when all N bytes of the fixed-size header arrive; a short read fails the caller.
template <std::size_t N> bool ReadRaw(CellSource & file, std::array<std::byte, N> & out) {
  return file.Read(out) == N;
}

// An empty span counts as read without touching the file, so a zero-length stream, such as an
// empty point part, succeeds.
bool ReadStream(CellSource & file, std::span<std::byte> out) {
  return out.empty() || file.ReadCompressed(out);
}

// Takes a signed delta: readers charge a block's size before reading and pass the negated size to
// release it, so the count follows the vectors the cell keeps.
void Charge(QuilGridCell & cell, std::int64_t bytes) {
  cell.bytesAllocated = static_cast<std::int32_t>(cell.bytesAllocated + bytes);
}

// Every block reader starts here, since block offsets are relative to the header's file position.
bool RequireHeader(QuilGridCell const & cell, char const * caption) {
  if (cell.Has(cell_flags::kHeader)) return true;
  core::Warning(kNotInitialized, caption);
  return false;
}

// Each table reference is 4 bytes: the count first, then its word offset.
TableRef ReadTable(ByteReader & r) {
  TableRef t;
  t.count = r.U16();
  t.wordOffset = r.U16();
  return t;
}

}  // namespace

// A header that is already loaded is refused with a warning naming its centre, rather than
// overwritten.
bool ReadHeader(CellSource & file, QuilGridCell & cell) {
  if (cell.Has(cell_flags::kHeader)) {
    std::string const text = "Block is Already initialized!\nC:" +
                             std::to_string(cell.header.centerY) + "," +
                             std::to_string(cell.header.centerX);
    core::Warning(text, "QuilGridCell::read_header(...)");
    return false;
  }
  // Reached only when no header is loaded; the record restarts from zero, bytesAllocated included.
  cell = QuilGridCell{};
  std::int64_t const position = file.Position();
  std::array<std::byte, kCellHeaderSize> raw{};
  // The position must fit filePosition's 32 bits because every block offset is added to it.
  if (position < 0 || position > UINT32_MAX || !ReadRaw(file, raw)) return false;
  ByteReader r(raw);
  CellHeader h;
  for (auto & b : h.lead) b = r.U8();
  h.centerX = r.I32();
  h.centerY = r.I32();
  h.halfSize = r.U8();
  h.step = r.U8();
  h.magic = r.U16();
  h.textOffset = r.U32();
  h.routeOffset = r.U32();
  h.pointOffset = r.U32();
  h.backgroundOffset = r.U32();
  // On a wrong magic the cell stays zeroed with no flags, so later block readers warn and refuse.
  if (h.magic != kCellMagic) return false;
  cell.header = h;
  cell.filePosition = static_cast<std::uint32_t>(position);
  cell.flags = cell_flags::kHeader;
  // halfSize counts units of 32768: with halfSize 2 and centre x 100000 the rect spans 100000 -
  // 65536 = 34464 to 165536, clamped into int32 range near its edges.
  std::int64_t const half = std::int64_t{h.halfSize} * 32768;
  auto const clampUnits = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  cell.rect = {clampUnits(h.centerX - half), clampUnits(h.centerY - half),
               clampUnits(h.centerX + half), clampUnits(h.centerY + half)};
  return true;
}

bool ReadTextBlock(CellSource & file, QuilGridCell & cell) {
  if (!RequireHeader(cell, "QuilGridCell::read_textblock(...)")) return false;
  // A text block that is already present is reported but treated as success.
  if (cell.Has(cell_flags::kText)) {
    core::Warning("Alreay loaded text block may be corrupted.", "QuilGridCell::read_textblock(...)");
    return true;
  }
  // Offset 0 means the cell has no text block.
  if (cell.header.textOffset == 0) return false;
  if (!SeekTo(file, std::uint64_t{cell.filePosition} + cell.header.textOffset)) return false;
  std::array<std::byte, kTextHeaderSize> raw{};
  if (!ReadRaw(file, raw)) return false;
  ByteReader r(raw);
  TextHeader t;
  t.size = r.U32();
  for (auto & l : t.languages) l = r.U8();
  t.poolWordOffset = r.U32();
  t.unused = r.U16();
  t.companionWordOffset = r.U16();
  t.table3 = ReadTable(r);
  t.table2 = ReadTable(r);
  t.table1 = ReadTable(r);
  t.labels = ReadTable(r);
  t.table4 = ReadTable(r);
  cell.textHeader = t;
  // The text header is kept even when the size is refused, but no text flag is set.
  if (!PlausibleLength(file, t.size)) return false;
  cell.text.assign(t.size, std::byte{0});
  // Charged before reading; the failure path undoes it through UnloadTextBlock, which subtracts
  // text.size(), equal to t.size here.
  Charge(cell, t.size);
  if (!ReadStream(file, cell.text)) {
    UnloadTextBlock(cell);
    return false;
  }
  cell.flags |= cell_flags::kText;
  return true;
}

// Subtracts the vector's real size, so on a cell without text it charges nothing and only clears
// the mask and the flag.
void UnloadTextBlock(QuilGridCell & cell) {
  Charge(cell, -static_cast<std::int64_t>(cell.text.size()));
  cell.text = {};
  cell.namePreferenceMask = 0;
  cell.flags &= ~cell_flags::kText;
}

namespace {

// Nodes and road words share one compressed stream after the route header: nodeCount 4-byte pairs,
// then roadStreamSize bytes. With 10 nodes and 40 road bytes the stream is 80 bytes.
bool ReadRoadData(CellSource & file, QuilGridCell & cell, std::uint64_t routeStart) {
  std::uint64_t const nodeBytes = std::uint64_t{cell.nodeCount} * 4;
  std::uint64_t const length = nodeBytes + cell.roadStreamSize;
  if (!SeekTo(file, routeStart + kRouteHeaderSize) || !PlausibleLength(file, length)) return false;
  std::vector<std::byte> raw(length);
  if (!ReadStream(file, raw)) return false;
  // The node array gets kSpareNodes extra zeroed entries beyond the stored ones.
  cell.nodes.assign(cell.nodeCount + kSpareNodes, NodeXY{});
  for (std::size_t i = 0; i < cell.nodeCount; ++i) {
    // Coordinates are reinterpreted as signed 16-bit values.
    cell.nodes[i].x = static_cast<std::int16_t>(detail::LoadU16(raw.data() + i * 4));
    cell.nodes[i].y = static_cast<std::int16_t>(detail::LoadU16(raw.data() + i * 4 + 2));
  }
  // An odd final byte of the road stream is not kept.
  cell.roadStream.resize(cell.roadStreamSize / 2);
  for (std::size_t i = 0; i < cell.roadStream.size(); ++i)
    cell.roadStream[i] = detail::LoadU16(raw.data() + nodeBytes + i * 2);
  cell.flags |= cell_flags::kRoads;
  return true;
}

// A zero size returns false without reading, and a failed read drops the vector so no partial data
// stays.
bool ReadOptionalStream(CellSource & file, std::uint64_t start, std::uint32_t size,
                        std::vector<std::byte> & out) {
  if (size == 0 || !SeekTo(file, start) || !PlausibleLength(file, size)) return false;
  out.assign(size, std::byte{0});
  if (ReadStream(file, out)) return true;
  out = {};
  return false;
}

}  // namespace

bool ReadRouteBlock(CellSource & file, QuilGridCell & cell, bool withRoads) {
  if (!RequireHeader(cell, "QuilGridCell::read_routeblock(...)")) return false;
  // A route header that is already loaded is refused, so its charges are not taken twice.
  if (cell.header.routeOffset == 0 || cell.Has(cell_flags::kRouteHeader)) return false;
  std::uint64_t const routeStart = std::uint64_t{cell.filePosition} + cell.header.routeOffset;
  std::array<std::byte, kRouteHeaderSize> raw{};
  if (!SeekTo(file, routeStart) || !ReadRaw(file, raw)) return false;
  ByteReader r(raw);
  std::uint32_t const extraOffset = r.U32();
  std::uint32_t const houseOffset = r.U32();
  std::uint32_t const roadSize = r.U32();
  std::uint32_t const houseSize = r.U32();
  std::uint16_t const extraSize = r.U16();
  std::uint16_t const nodeCount = r.U16();
  std::uint16_t const group1 = r.U16();
  std::uint16_t const group2 = r.U16();
  // Checked before any field is stored, so a rejected header leaves the cell unchanged.
  if (nodeCount > kMaxNodes) return false;
  cell.routeExtraOffset = extraOffset;
  cell.routeHouseOffset = houseOffset;
  cell.roadStreamSize = roadSize;
  cell.houseStreamSize = houseSize;
  cell.extraRouteSize = extraSize;
  cell.nodeCount = nodeCount;
  cell.roadsGroup1 = group1;
  cell.roadsGroup2 = group2;
  cell.flags |= cell_flags::kRouteHeader;
  // Without roads, only the route header fields and flag are set and nothing is charged.
  if (!withRoads) return true;

  // Same formula UnloadRouteBlock subtracts: 100 nodes and 500 road bytes charge (100 + 4) * 4 +
  // 500 = 916.
  std::int64_t const roadCharge = (std::int64_t{nodeCount} + kSpareNodes) * 4 + roadSize;
  Charge(cell, roadCharge);
  // On failure the charge is undone and both vectors are emptied; the route header fields and flag
  // remain.
  if (!ReadRoadData(file, cell, routeStart)) {
    Charge(cell, -roadCharge);
    cell.nodes = {};
    cell.roadStream = {};
    return false;
  }
  // House numbers and the extra stream are optional. Each is charged, and when it does not read
  // its charge is undone and its flag left clear, while the route block still succeeds. Their
  // offsets are relative to the route header's start.
  Charge(cell, houseSize);
  if (ReadOptionalStream(file, routeStart + houseOffset, houseSize, cell.houseNumbers))
    cell.flags |= cell_flags::kHouseNumbers;
  else
    Charge(cell, -std::int64_t{houseSize});
  Charge(cell, extraSize);
  if (ReadOptionalStream(file, routeStart + extraOffset, extraSize, cell.extraRoute))
    cell.flags |= cell_flags::kExtraRoute;
  else
    Charge(cell, -std::int64_t{extraSize});
  return true;
}

// Uncharges only the parts whose flags show they are held, using the stored sizes, mirroring what
// ReadRouteBlock left charged.
void UnloadRouteBlock(QuilGridCell & cell) {
  if (cell.Has(cell_flags::kRoads))
    Charge(cell, -((std::int64_t{cell.nodeCount} + kSpareNodes) * 4 + cell.roadStreamSize));
  if (cell.Has(cell_flags::kHouseNumbers)) Charge(cell, -std::int64_t{cell.houseStreamSize});
  if (cell.Has(cell_flags::kExtraRoute)) Charge(cell, -std::int64_t{cell.extraRouteSize});
  cell.nodes = {};
  cell.roadStream = {};
  cell.houseNumbers = {};
  cell.extraRoute = {};
  cell.flags &= ~(cell_flags::kRouteHeader | cell_flags::kRoads | cell_flags::kHouseNumbers |
                  cell_flags::kExtraRoute);
}

// Takes a pointer and warns on null, unlike the other readers.
bool ReadBackgroundBlock(CellSource & file, QuilGridCell * cell) {
  if (cell == nullptr) {
    core::Warning("invalid (NULL) MEM pointer!", "QuilGridCell::read_backgroundblock(...)");
    return false;
  }
  if (!RequireHeader(*cell, "QuilGridCell::read_backgroundblock(...)")) return false;
  if (cell->header.backgroundOffset == 0 || cell->Has(cell_flags::kBackground)) return false;
  std::array<std::byte, kBackgroundHeaderSize> raw{};
  if (!SeekTo(file, std::uint64_t{cell->filePosition} + cell->header.backgroundOffset) ||
      !ReadRaw(file, raw))
    return false;
  ByteReader r(raw);
  std::uint32_t const size = r.U32();
  std::uint32_t const count = r.U32();
  // The record limit keeps count within the int16 field it is stored in.
  if (count > kMaxBackgroundRecords || !PlausibleLength(file, size)) return false;
  cell->backgroundSize = size;
  cell->backgroundCount = static_cast<std::int16_t>(count);
  cell->background.assign(size, std::byte{0});
  Charge(*cell, size);
  // On failure the charge of size is undone by UnloadBackgroundBlock through background.size().
  if (!ReadStream(file, cell->background)) {
    UnloadBackgroundBlock(*cell);
    return false;
  }
  cell->flags |= cell_flags::kBackground;
  return true;
}

void UnloadBackgroundBlock(QuilGridCell & cell) {
  Charge(cell, -static_cast<std::int64_t>(cell.background.size()));
  cell.background = {};
  cell.flags &= ~cell_flags::kBackground;
}

bool ReadPointBlock(CellSource & file, QuilGridCell & cell) {
  if (!RequireHeader(cell, "QuilGridCell::read_pointblock(...)")) return false;
  // Either part flag being set counts as loaded.
  if (cell.header.pointOffset == 0 ||
      cell.Has(cell_flags::kPointPart1 | cell_flags::kPointPart2))
    return false;
  std::array<std::byte, kPointHeaderSize> raw{};
  if (!SeekTo(file, std::uint64_t{cell.filePosition} + cell.header.pointOffset) ||
      !ReadRaw(file, raw))
    return false;
  ByteReader r(raw);
  // The 12-byte header holds two 32-bit part sizes, then two 16-bit counts.
  std::int32_t const size1 = r.I32();
  std::int32_t const size2 = r.I32();
  std::int16_t count1 = r.I16();
  std::int16_t const count2 = r.I16();
  // An empty part 1 has no records, whatever its count says.
  if (size1 == 0) count1 = 0;
  if (size1 < 0 || size2 < 0 || count1 < 0 || count2 < 0) return false;
  // Both parts go into one vector, part 2 right after part 1, and are checked as one length.
  std::uint64_t const total = std::uint64_t(size1) + std::uint64_t(size2);
  if (!PlausibleLength(file, total)) return false;
  cell.pointSize1 = size1;
  cell.pointSize2 = size2;
  cell.pointCount1 = count1;
  cell.pointCount2 = count2;
  cell.points.assign(total, std::byte{0});
  Charge(cell, static_cast<std::int64_t>(total));
  std::span<std::byte> const all(cell.points);
  // A failed part 1 drops the whole block.
  if (!ReadStream(file, all.first(size1))) {
    UnloadPointBlock(cell);
    return false;
  }
  cell.flags |= cell_flags::kPointPart1;
  // Continues from where part 1's stream ended.
  if (ReadStream(file, all.subspan(size1))) {
    cell.flags |= cell_flags::kPointPart2;
  } else {
    // Part 2 came short: part 1 stays usable on its own.
    Charge(cell, -std::int64_t{size2});
    cell.points.resize(size1);
    cell.pointSize2 = 0;
    cell.pointCount2 = 0;
  }
  return true;
}

// Clears both part flags together; it uncharges the vector's actual size, which after a short part
// 2 is size1.
void UnloadPointBlock(QuilGridCell & cell) {
  Charge(cell, -static_cast<std::int64_t>(cell.points.size()));
  cell.points = {};
  cell.flags &= ~(cell_flags::kPointPart1 | cell_flags::kPointPart2);
}

// Each unload uncharges its own block before the record is zero-filled.
void UnloadCell(QuilGridCell & cell) {
  UnloadTextBlock(cell);
  UnloadBackgroundBlock(cell);
  UnloadRouteBlock(cell);
  UnloadPointBlock(cell);
  cell = QuilGridCell{};
}

bool ReadCell(CellSource & file, QuilGridCell & cell) {
  // A cell whose header is already loaded fails here, before any block is read.
  if (!ReadHeader(file, cell)) return false;
  ReadTextBlock(file, cell);
  ReadRouteBlock(file, cell, true);
  ReadBackgroundBlock(file, &cell);
  ReadPointBlock(file, cell);
  return true;
}

}  // namespace mapdb
