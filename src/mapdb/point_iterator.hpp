#pragma once
// Settlements and points of interest of a cell's point block: command words, inline texts and
// position deltas. The iterator's state is plain data: copy it to keep a position.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mapdb/fixed_text.hpp"
#include "mapdb/map_point.hpp"
#include "mapdb/quil_grid_cell.hpp"

namespace mapdb {

using PointText = FixedText<72>;

struct PointRecord {
  MapPoint position;
  std::uint16_t p = 0;  // 2 marks a settlement
  std::uint16_t q = 0;
  std::uint16_t settlement = kNoIndex;  // table 1
  std::uint16_t part = kNoIndex;        // table 1
  std::uint16_t zip = kNoIndex;         // table 3
  std::uint16_t name1 = kNoIndex;       // table 4
  std::uint16_t name2 = kNoIndex;       // table 4
  std::uint16_t type = kNoIndex;        // point type table
  std::uint16_t street = kNoIndex;      // label table
  // Inline texts, 8-bit.
  PointText name;
  PointText secondName;
  PointText text2;
  PointText text3;
  PointText phone1;
  PointText phone2;
  PointText houseNumber;
  PointText zipText;
  PointText streetText;
  int nameClass = 0;
  int languageCode = 255;
  int group = 0;
  // Resolved by Nth.
  std::string_view settlementName;
  std::string_view partName;
  std::string_view zipName;
  std::string_view name1Text;
  std::string_view name2Text;
  std::string_view streetName;
};

class PointIterator {
public:
  bool Begin(QuilGridCell const & cell);
  // Position, values and indices of the next record; its texts are stepped over.
  bool NextPosition(PointRecord & point);
  // The next record in full.
  bool Decode(PointRecord & point);
  // Record n from the start, full, with names resolved.
  bool Nth(int n, PointRecord & point);
  int Count() const { return m_count; }
  int Index() const { return m_index; }

private:
  bool Read(PointRecord & point, bool texts);
  void Move(std::int32_t dx, std::int32_t dy);

  QuilGridCell const * m_cell = nullptr;
  std::size_t m_pos = 0;
  int m_index = 0;
  int m_count = 0;
  bool m_ok = false;
  std::int32_t m_x = 0;  // position in stored units, running across records
  std::int32_t m_y = 0;
};

// The text of a packed telephone number word and its digit bytes.
void FormatPackedPhone(std::uint16_t word, std::string_view digitBytes, PointText & out);

}  // namespace mapdb
