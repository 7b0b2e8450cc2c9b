/*
 * Decodes the roads of one cell from its road stream of 16-bit words. Begin reads a preamble of
 * length-prefixed items: the per-class default speeds and the first road of each sub-tile. It then
 * leaves m_pos at the first record. Decode walks one record: a header word, then node words whose
 * bit 15 is clear, each node word indexing the cell's node table. Words with bit 15 set may come
 * before and between the nodes; they carry attributes and runs of shape deltas. After each record
 * the house numbers are read from a separate byte stream, and the cursor for that stream is kept
 * in m_pos beside the word cursor. Any corrupt record clears m_ok, and later calls then refuse.
 */
#include "mapdb/road_iterator.hpp"

#include "mapdb/latitude_band_table.hpp"
#include "mapdb/name_table.hpp"

namespace mapdb {

namespace {

// Set on attribute and shape-run words; a word with it clear is the next node word, which ends
// readBetween without being consumed.
constexpr std::uint16_t kBit15 = 0x8000;

// Bits 13-14: 0 is valueA, 1 is a label, 2 is a sub-coded attribute and 3 is a shape run.
int AttributeKind(std::uint16_t w) { return (w >> 13) & 3; }

// A value of a road's segments with a default and a temporary value for the next r segments.
struct RunValue {
  // Example: Set(50, 0) makes the base 50, and Set(30, 2) then yields 30 for two segments before
  // falling back to 50. A run of 0 also cancels any pending temporary value.
  int base = 0;
  int temporary = 0;
  int remaining = 0;
  int Current() const { return remaining > 0 ? temporary : base; }
  void Set(int value, int run) {
    if (run == 0) {
      base = value;
      remaining = 0;
    } else {
      temporary = value;
      remaining = run;
    }
  }
  // Called once per segment written, after Current was read for it.
  void SegmentDone() {
    if (remaining > 0) --remaining;
  }
};

// The values are copied into every segment, so an attribute keeps applying to later segments until
// a new word overwrites it.
struct SegmentState {
  RoadSegment values;
  bool rightSameAsLeft = true;
  RunValue e;
  RunValue f;
  RunValue speed;
};

}  // namespace

// The whole iterator is reset first, so a failed Begin leaves m_count at 0 and m_ok false.
bool RoadIterator::Begin(QuilGridCell const & cell) {
  *this = RoadIterator{};
  m_cell = &cell;
  if (!cell.Has(cell_flags::kRoads)) return false;
  auto const & stream = cell.roadStream;
  LatitudeBandTable const & bands = LatitudeBandTable::Instance();
  m_cos1024 = bands.Cos1024(cell.header.centerY);
  m_unitsPerMetre = bands.UnitsPerMetre(cell.header.centerY);
  // -1 marks a sub-tile with no first road.
  m_firstRoad.fill(-1);
  if (stream.empty()) return false;
  // The low byte of word 0 is the item count, and the items start at word 1.
  std::size_t pos = 1;
  int const items = stream[0] & 0xFF;
  for (int i = 0; i < items; ++i) {
    if (pos >= stream.size()) return false;
    std::uint16_t const w = stream[pos++];
    // The upper 10 bits give the item's payload in words. The payload is bounds-checked before it
    // is read and is always stepped over, so unknown or short items are skipped.
    std::size_t const payload = w >> 6;
    if (payload > stream.size() - pos) return false;
    // Sign-extends the low 6 bits: 0x3F gives -1 and 0x01 gives 1.
    int const type = static_cast<int>(static_cast<std::int8_t>((w & 0x3F) << 2) >> 2);
    if (type == 1 && payload >= 16) {
      // There are 32 bytes, two to a word, low byte first. Class 5, for example, is the high byte
      // of payload word 2.
      for (int c = 0; c < 32; ++c)
        m_classSpeed[c] = static_cast<std::uint8_t>(stream[pos + c / 2] >> ((c & 1) * 8));
    } else if (type == 2 && payload >= kSubTiles) {
      for (int t = 0; t < kSubTiles; ++t)
        m_firstRoad[t] = static_cast<std::int16_t>(stream[pos + t]);
      m_hasSubTiles = true;
    }
    pos += payload;
  }
  // The records start right after the preamble, and Nth restarts from this point.
  m_firstRoadWord = static_cast<std::uint32_t>(pos);
  m_pos = {m_firstRoadWord, 0, 0, true};
  m_count = cell.roadsGroup1 + cell.roadsGroup2;
  m_ok = true;
  return true;
}

bool RoadIterator::SeekTo(RoadPosition const & position) {
  // Only the ranges are checked. The position must come from Position() on this same cell, or
  // decoding resumes mid-record.
  if (m_cell == nullptr || position.word > m_cell->roadStream.size() ||
      position.index < 0 || position.index > m_count)
    return false;
  m_pos = position;
  m_ok = true;
  return true;
}

bool RoadIterator::Next(RoadRecord & road, std::span<MapPoint> shape, bool withLengths) {
  return Decode(road, shape, true, withLengths);
}

// With full off, the attributes and shape runs are stepped over, but the nodes are still read and
// the house numbers still consumed. This keeps m_pos.house in step for the roads that follow.
bool RoadIterator::Skip(RoadRecord & road) { return Decode(road, {}, false, false); }

// Skips n records from the start, so the cost grows with n. The house-number cursor also restarts
// at byte 0.
bool RoadIterator::Nth(int n, RoadRecord & road, std::span<MapPoint> shape) {
  if (m_cell == nullptr || n < 0 || n >= m_count) return false;
  m_pos = {m_firstRoadWord, 0, 0, true};
  m_ok = true;
  for (int i = 0; i < n; ++i)
    if (!Skip(road)) return false;
  return Next(road, shape, true);
}

bool RoadIterator::Decode(RoadRecord & road, std::span<MapPoint> shape, bool full,
                          bool withLengths) {
  // Running past the last road returns false without clearing m_ok.
  if (!m_ok || m_cell == nullptr || m_pos.index >= m_count) return false;
  QuilGridCell const & cell = *m_cell;
  auto const & stream = cell.roadStream;
  std::size_t pos = m_pos.word;
  auto fail = [&] {
    m_ok = false;
    return false;
  };
  if (pos >= stream.size()) return fail();

  road = RoadRecord{};
  road.header = stream[pos++];
  road.group = m_pos.index < cell.roadsGroup1 ? 1 : 2;
  road.shape = shape;
  // Five bits cap the count at 31, which is kMaxRoadNodes, so the node and segment arrays cannot
  // overflow.
  road.nodeCount = road.header & 0x1F;
  if (road.nodeCount < 2) return fail();
  bool const hasText = cell.Has(cell_flags::kText);

  SegmentState seg;
  seg.speed.base = m_classSpeed[road.RoadClass()];
  bool storeShape = full;
  MapPoint previous{};
  std::int64_t length = 0;

  // Attribute words and shape runs up to the next node word; false on a stream that ends.
  auto readBetween = [&](bool afterNode) -> bool {
    while (true) {
      if (pos >= stream.size()) return false;
      std::uint16_t const w = stream[pos];
      if ((w & kBit15) == 0) return true;
      ++pos;
      int const kind = AttributeKind(w);
      if (kind == 3) {
        // The low 10 bits give the point count and bits 10-12 a multiplier m. With m > 0 each
        // point is one word of two signed bytes scaled by step*m. For step 4 and m 2, the word
        // 0xFD03 adds (24, -24). With m = 0 each point is two signed 16-bit words scaled by step.
        std::size_t const k = w & 0x3FF;
        int const m = (w >> 10) & 7;
        std::size_t const words = m > 0 ? k : 2 * k;
        if (words > stream.size() - pos) return false;
        // Runs before the first node have no previous point to start from, and Skip stores no
        // geometry.
        if (!full || !afterNode) {
          pos += words;
          continue;
        }
        // The condition k <= size - shapeCount cannot wrap, because points are only stored while
        // they fit.
        bool const fits = storeShape && k <= shape.size() - road.shapeCount;
        if (!fits) storeShape = false;  // later runs would leave a gap: keep a prefix only
        std::int64_t const scale = std::int64_t{cell.header.step} * (m > 0 ? m : 1);
        for (std::size_t i = 0; i < k; ++i) {
          std::int64_t dx = 0;
          std::int64_t dy = 0;
          if (m > 0) {
            dx = static_cast<std::int8_t>(stream[pos] & 0xFF);
            dy = static_cast<std::int8_t>(stream[pos] >> 8);
            pos += 1;
          } else {
            dx = static_cast<std::int16_t>(stream[pos]);
            dy = static_cast<std::int16_t>(stream[pos + 1]);
            pos += 2;
          }
          // Each delta is relative to the previous shape point or node. Points that are not stored
          // still extend the bounds and the length.
          MapPoint const p{static_cast<std::int32_t>(previous.x + dx * scale),
                           static_cast<std::int32_t>(previous.y + dy * scale)};
          if (withLengths)
            length += StepLengthM(std::int64_t{p.x} - previous.x, std::int64_t{p.y} - previous.y,
                                  m_cos1024);
          road.bounds.Extend(p);
          previous = p;
          if (fits) road.shape[road.shapeCount++] = p;
        }
        continue;
      }
      if (!full) continue;
      std::uint16_t const value13 = w & 0x1FFF;
      if (kind == 0) {
        if (hasText) road.valueA = value13;
      } else if (kind == 1) {
        if (!hasText) continue;
        // The first nonzero mode-28 label becomes the road's number, and each one also sets the
        // road number of the following segments.
        if (LabelMode(cell, value13) == 28) {
          seg.values.roadNumber = value13;
          if (value13 != 0 && road.roadNumberLabel == kNoIndex) road.roadNumberLabel = value13;
        } else {
          road.streetLabel = value13;
        }
      } else {
        int const sub = (w >> 10) & 7;
        std::uint16_t const value10 = w & 0x3FF;
        // Sub-codes 0-4 refer to text tables and are dropped without them; sub-codes 5-7 are
        // always read.
        if (!hasText && sub <= 4) continue;
        switch (sub) {
          case 0:
          case 1: {
            bool const settlement = EntryText(cell, 1, value10, kNameThisEntry).kind == 1;
            if (sub == 0) {
              (settlement ? seg.values.leftSettlement : seg.values.leftPart) = value10;
            } else {
              // A right value of 0 or 1 makes the right side mirror the left side.
              seg.rightSameAsLeft = value10 <= 1;
              if (!seg.rightSameAsLeft)
                (settlement ? seg.values.rightSettlement : seg.values.rightPart) = value10;
            }
            break;
          }
          case 2: seg.values.leftZip = value10; break;
          case 3: seg.values.rightZip = value10; break;
          case 4: road.valueB = value10; break;
          case 5: road.valueX = value10; break;
          case 6: road.roadWordD = w; break;
          default: {
            // Example: selector 2, value 5, run 3 sets 50 km/h for the next three segments.
            // Selectors other than 1, 2 and 4 are ignored.
            int const selector = (w >> 7) & 7;
            int const value = w & 15;
            int const run = (w >> 4) & 7;
            if (selector == 1) seg.e.Set(value, run);
            else if (selector == 4) seg.f.Set(value, run);
            else if (selector == 2) seg.speed.Set(value * 10, run);
            break;
          }
        }
      }
    }
  };

  // Attributes before the first node apply to the road and to its first segment.
  if (!readBetween(false)) return fail();
  for (int i = 0; i < road.nodeCount; ++i) {
    if (pos >= stream.size()) return fail();
    std::uint16_t const index = stream[pos++] & 0x7FFF;
    if (index >= cell.nodeCount) return fail();
    RoadNode & node = road.nodes[i];
    node.index = index;
    node.position = cell.ToMap(cell.nodes[index].x, cell.nodes[index].y);
    // Each node after the first closes the segment from the previous node. Its length is the sum
    // of the shape steps plus the last step to this node, and its shape count is the number of
    // points stored since that node's firstShape.
    if (i > 0) {
      RoadNode & from = road.nodes[i - 1];
      if (withLengths)
        length += StepLengthM(std::int64_t{node.position.x} - previous.x,
                              std::int64_t{node.position.y} - previous.y, m_cos1024);
      from.lengthM = static_cast<std::int32_t>(length);
      from.shapeCount = static_cast<std::uint16_t>(road.shapeCount - from.firstShape);
      RoadSegment & out = road.segments[i - 1];
      out = seg.values;
      if (seg.rightSameAsLeft) {
        out.rightSettlement = out.leftSettlement;
        out.rightPart = out.leftPart;
      }
      out.e = static_cast<std::uint8_t>(seg.e.Current());
      out.f = static_cast<std::uint8_t>(seg.f.Current());
      out.speedKmh = static_cast<std::uint16_t>(seg.speed.Current());
      seg.e.SegmentDone();
      seg.f.SegmentDone();
      seg.speed.SegmentDone();
    }
    road.bounds.Extend(node.position);
    previous = node.position;
    length = 0;
    node.firstShape = static_cast<std::uint16_t>(road.shapeCount);
    // No words are read after the last node, because the next word is the next road's header.
    if (i + 1 < road.nodeCount && !readBetween(true)) return fail();
  }
  m_pos.word = static_cast<std::uint32_t>(pos);
  DecodeHouseNumbers(road);
  ++m_pos.index;
  return true;
}

void RoadIterator::DecodeHouseNumbers(RoadRecord & road) {
  // Each side holds two numbers per segment, so three nodes give 4.
  std::size_t const count = 2 * static_cast<std::size_t>(road.nodeCount - 1);
  bool const loaded = m_cell->Has(cell_flags::kHouseNumbers);
  std::span<std::byte const> const stream(m_cell->houseNumbers);
  auto side = [&](bool present, HouseNumberSide & out) {
    if (!present) return;
    if (!loaded || !m_pos.houseInStep) return;
    std::size_t pos = m_pos.house;
    if (mapdb::DecodeHouseNumbers(stream, pos, count, out)) {
      m_pos.house = static_cast<std::uint32_t>(pos);
    } else {
      // Where the next sequence starts is unknown after an invalid one: rather than give later
      // roads numbers read from the wrong bytes, the rest of the cell's numbers are dropped.
      m_pos.houseInStep = false;
    }
  };
  // Left is read before right because both sides advance the same byte cursor. A flagged side is
  // not read when the numbers are not loaded.
  side(road.HasLeftNumbers(), road.left);
  side(road.HasRightNumbers(), road.right);
}

}  // namespace mapdb
