#pragma once
// Areas and lines of a cell's background block: delta-coded attributes and packed coordinate
// runs. The iterator's state is plain data: copy it to keep a position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "mapdb/map_point.hpp"
#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

inline constexpr std::size_t kAreaDrawCapacity = 1024;

struct AreaRecord {
  std::uint16_t featureClass = 0;
  std::array<std::uint16_t, 3> names{kNoIndex, kNoIndex, kNoIndex};  // table 4
  std::uint16_t value = 0;
  std::span<MapPoint> points;  // the caller's array; pointCount of them filled
  std::uint32_t pointCount = 0;
  MapRect bounds = MapRect::Empty();
  std::array<std::string_view, 3> nameTexts{};  // resolved by Nth
};

class AreaIterator {
public:
  bool Begin(QuilGridCell const & cell);
  // Attributes of the next record; its geometry is stepped over.
  bool Skip(AreaRecord & area);
  // The next record with its points (repeated points dropped, at most the span's size kept).
  bool Decode(AreaRecord & area, std::span<MapPoint> points);
  // Record n from the start, with its names resolved.
  bool Nth(int n, AreaRecord & area, std::span<MapPoint> points);
  int Count() const { return m_count; }
  int Index() const { return m_index; }

private:
  bool Read(AreaRecord & area, std::span<MapPoint> points, bool geometry);

  QuilGridCell const * m_cell = nullptr;
  std::size_t m_pos = 0;
  int m_index = 0;
  int m_count = 0;
  bool m_ok = false;
  // Attribute values stay in force from record to record.
  std::uint16_t m_class = 0;
  std::array<std::uint16_t, 3> m_names{kNoIndex, kNoIndex, kNoIndex};
  std::uint16_t m_value = 0;
};

}  // namespace mapdb
