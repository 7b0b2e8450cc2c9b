/*
 * Walks a cell's background block record by record. Each record is a run of tagged attribute words
 * that update carried values, followed by a geometry word, a start point and coordinate runs. Skip
 * and Decode share Read and differ only in whether points are computed. Because attributes carry
 * over between records, Nth restarts with Begin and skips forward. A decoding failure stops the
 * iterator until the next Begin.
 */
#include "mapdb/area_iterator.hpp"

#include "mapdb/byte_reader.hpp"
#include "mapdb/name_table.hpp"

namespace mapdb {

bool AreaIterator::Begin(QuilGridCell const & cell) {
  *this = AreaIterator{};
  m_cell = &cell;
  if (!cell.Has(cell_flags::kBackground)) return false;
  m_count = cell.backgroundCount > 0 ? cell.backgroundCount : 0;
  m_ok = true;
  return true;
}

bool AreaIterator::Skip(AreaRecord & area) { return Read(area, {}, false); }

bool AreaIterator::Decode(AreaRecord & area, std::span<MapPoint> points) {
  return Read(area, points, true);
}

bool AreaIterator::Nth(int n, AreaRecord & area, std::span<MapPoint> points) {
  if (m_cell == nullptr) return false;
  QuilGridCell const & cell = *m_cell;
  Begin(cell);
  for (int i = 0; i < n; ++i)
    if (!Skip(area)) return false;
  if (!Decode(area, points)) return false;
  for (std::size_t i = 0; i < 3; ++i) area.nameTexts[i] = EntryText(cell, 4, area.names[i]).text;
  return true;
}

bool AreaIterator::Read(AreaRecord & area, std::span<MapPoint> points, bool geometry) {
  if (!m_ok || m_index >= m_count) return false;
  QuilGridCell const & cell = *m_cell;
  detail::ByteReader r(cell.background, m_pos);
  auto fail = [&] {
    m_ok = false;
    return false;
  };
  std::uint16_t g = 0;
  while (true) {
    std::uint16_t const w = r.U16();
    if (!r.Ok()) return fail();
    std::uint16_t const value = w >> 3;
    // The low three bits tag the word and the other 13 bits carry the value. For example, 0x0019
    // is tag 1 with value 3, which sets the first name. Tag 7 is the geometry word that ends the
    // attributes.
    switch (w & 7) {
      case 0: m_class = value; continue;
      case 1: m_names[0] = value; continue;
      case 2: m_names[1] = value; continue;
      case 3: m_names[2] = value; continue;
      case 4: m_value = value; continue;
      case 5:
      case 6: continue;
      default: g = w; break;
    }
    break;
  }
  area = AreaRecord{};
  area.featureClass = m_class;
  area.names = m_names;
  area.value = m_value;
  area.points = points;

  // Bits 4-13 give the number of runs (up to 1023) and bits 14-15 a shift on the cell step. A step
  // of 10 with shift 2 makes each delta unit 40.
  int const runs = (g >> 4) & 0x3FF;
  std::int64_t const scale = std::int64_t{cell.header.step} << ((g >> 14) & 3);
  std::int16_t const x0 = r.I16();
  std::int16_t const y0 = r.I16();
  MapPoint p = cell.ToMap(x0, y0);
  auto keep = [&](MapPoint q, bool first) {
    if (!geometry) return;
    if (!first && q == p) return;
    p = q;
    if (area.pointCount < points.size()) {
      points[area.pointCount++] = q;
      area.bounds.Extend(q);
    }
  };
  keep(p, true);
  for (int i = 0; i < runs && r.Ok(); ++i) {
    std::uint8_t const head = r.U8();
    // Each run head holds up to 63 deltas in its upper six bits and their format in the low two.
    // Format 3 reads no bytes and gives zero deltas, which the repeat check then drops.
    std::size_t const count = head >> 2;
    int const format = head & 3;
    for (std::size_t k = 0; k < count && r.Ok(); ++k) {
      std::int32_t dx = 0;
      std::int32_t dy = 0;
      if (format == 0) {
        dx = r.I16();
        dy = r.I16();
      } else if (format == 1) {
        std::uint32_t const b0 = r.U8();
        std::uint32_t const b1 = r.U8();
        std::uint32_t const b2 = r.U8();
        std::uint32_t const packed = b0 | (b1 << 8) | (b2 << 16);
        // These are two signed 12-bit fields: bytes FF 0F 00 give packed 0x000FFF, so dx is -1 and
        // dy is 0.
        dx = static_cast<std::int32_t>((packed & 0xFFF) << 20) >> 20;
        dy = static_cast<std::int32_t>((packed >> 12) << 20) >> 20;
      } else if (format == 2) {
        dx = r.I8();
        dy = r.I8();
      }
      if (!geometry) continue;
      MapPoint const q{static_cast<std::int32_t>(p.x + dx * scale),
                       static_cast<std::int32_t>(p.y + dy * scale)};
      keep(q, false);
      // `p` follows every point, kept or not, so deltas stay cumulative past the capacity.
      p = q;
    }
  }
  // A truncated record fails the iterator, and the position is saved only after a whole record was
  // read.
  if (!r.Ok()) return fail();
  m_pos = r.Offset();
  ++m_index;
  return true;
}

}  // namespace mapdb
