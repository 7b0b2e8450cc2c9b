/*
 * Walks the point records of a cell, one record per call, keeping the running coordinates, the
 * byte offset and the record index between calls. Each record is a run of 16-bit words: commands
 * that set indices, inline texts and packed phone numbers, ended by a position command that moves
 * or sets the running coordinates. NextPosition skips storing texts and Decode stores them. Nth
 * restarts the walk and replays earlier records to find one. Any read past the data stops the
 * iterator until Begin is called again.
 */
#include "mapdb/point_iterator.hpp"

#include <charconv>

#include "core/message.hpp"
#include "mapdb/byte_reader.hpp"
#include "mapdb/name_table.hpp"

namespace mapdb {

namespace {
constexpr char kPoiCaption[] = "POI:";
}

// Begin clears all running state. m_cell is set even when part 1 is absent, so Nth can still
// restart. Part 2 counts only when its flag is set.
bool PointIterator::Begin(QuilGridCell const & cell) {
  *this = PointIterator{};
  m_cell = &cell;
  if (!cell.Has(cell_flags::kPointPart1)) return false;
  m_count = cell.pointCount1 + (cell.Has(cell_flags::kPointPart2) ? cell.pointCount2 : 0);
  m_ok = true;
  return true;
}

// Deltas run across records: a hostile stream may add up past 32 bits, so it wraps.
void PointIterator::Move(std::int32_t dx, std::int32_t dy) {
  m_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_x) + static_cast<std::uint32_t>(dx));
  m_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_y) + static_cast<std::uint32_t>(dy));
}

bool PointIterator::NextPosition(PointRecord & point) { return Read(point, false); }
bool PointIterator::Decode(PointRecord & point) { return Read(point, true); }

// Positions are cumulative, so reaching record n means reading every earlier record from the
// start. A failure in any of them returns false.
bool PointIterator::Nth(int n, PointRecord & point) {
  if (m_cell == nullptr) return false;
  QuilGridCell const & cell = *m_cell;
  Begin(cell);
  for (int i = 0; i < n; ++i)
    if (!NextPosition(point)) return false;
  if (!Decode(point)) return false;
  point.settlementName = EntryText(cell, 1, point.settlement).text;
  point.partName = EntryText(cell, 1, point.part).text;
  point.zipName = EntryText(cell, 3, point.zip).text;
  point.name1Text = EntryText(cell, 4, point.name1).text;
  point.name2Text = EntryText(cell, 4, point.name2).text;
  point.streetName = GetLabelText(cell, point.street).name;
  return true;
}

// Bits 11..15 give the digit count, bits 6..10 the layout and bit 5 the '+'. Digits come two per
// byte, low nibble first, and nibbles above 9 print '?'. For example, layout 8 gives a 2-digit
// country part and a 1-digit area part, so digits 1234 print as "12(3)4".
void FormatPackedPhone(std::uint16_t word, std::string_view digitBytes, PointText & out) {
  out.Clear();
  int const total = word >> 11;
  int const layout = (word >> 6) & 0x1F;
  int country = 0;
  int area = 0;
  if (layout >= 1 && layout <= 30) {
    country = (layout - 1) / 6 + 1;
    area = (layout - 1) % 6;
  }
  if (word & 0x20) out.Append('+');
  auto digit = [&](int i) {
    auto const byte = static_cast<unsigned char>(digitBytes[static_cast<std::size_t>(i / 2)]);
    int const d = (i & 1) ? byte >> 4 : byte & 15;
    return static_cast<char>(d <= 9 ? '0' + d : '?');
  };
  // Digits are limited to what the byte run holds, whatever the count says.
  int const available = std::min<int>(total, static_cast<int>(digitBytes.size()) * 2);
  int i = 0;
  for (; i < available && i < country; ++i) out.Append(digit(i));
  if (area > 0) {
    out.Append('(');
    for (int a = 0; a < area && i < available; ++a, ++i) out.Append(digit(i));
    out.Append(')');
  } else {
    // Without an area part a '-' follows the country digits, even when the country part is empty.
    out.Append('-');
  }
  for (; i < available; ++i) out.Append(digit(i));
}

bool PointIterator::Read(PointRecord & point, bool texts) {
  if (!m_ok || m_index >= m_count) return false;
  QuilGridCell const & cell = *m_cell;
  // Records of part 1 stay inside part 1, those of part 2 inside part 2.
  std::span<std::byte const> const all(cell.points);
  // The part 1 size is clipped to the data so a too-large header value cannot reach past it.
  std::size_t const size1 = std::min<std::size_t>(static_cast<std::size_t>(cell.pointSize1), all.size());
  bool const inPart2 = m_index >= cell.pointCount1;
  // The first part 2 record starts at the end of part 1 even when part 1 ended early.
  if (inPart2 && m_pos < size1) m_pos = size1;
  std::span<std::byte const> const part = inPart2 ? all : all.first(size1);
  detail::ByteReader r(part, m_pos);
  auto fail = [&] {
    m_ok = false;
    return false;
  };
  point = PointRecord{};
  while (true) {
    std::uint16_t const a = r.U16();
    if (!r.Ok()) return fail();
    // Odd words are commands and even words are texts.
    if (a & 1) {
      int const kind = (a >> 1) & 3;
      if (kind == 0) {
        point.street = a >> 3;
        continue;
      }
      if (kind != 3) {
        core::Warning("unhandled POI command (2)", kPoiCaption);
        continue;
      }
      int const command = (a >> 3) & 15;
      // value is the 9-bit argument, and high is the upper byte taken as signed for the short
      // moves.
      std::uint16_t const value = a >> 7;
      std::int8_t const high = static_cast<std::int8_t>(a >> 8);
      switch (command) {
        case 0: point.p = value; continue;
        case 1: point.q = value; continue;
        case 2: point.settlement = value; continue;
        case 3: point.part = value; continue;
        case 4: point.zip = value; continue;
        case 5: point.name1 = value; continue;
        case 6: point.name2 = value; continue;
        case 7: point.type = value; continue;
        case 8:
        case 11: {
          std::uint8_t const b = r.U8();
          // The record's upper byte is the low byte of dx, and the next byte is its high byte.
          auto const dx = static_cast<std::int16_t>((a >> 8) | (b << 8));
          std::int16_t const dy = r.I16();
          if (command == 8) {
            Move(dx, dy);
          } else {
            m_x = dx;
            m_y = dy;
          }
          break;
        }
        case 9: {
          std::uint32_t const packed = (a >> 8) | (std::uint32_t{r.U8()} << 8) |
                                       (std::uint32_t{r.U8()} << 16);
          // Two 12-bit signed deltas are packed in 24 bits. Shifting left by 20 and then
          // arithmetically right sign-extends them, so 0xFFF becomes -1 and 0x7FF stays 2047.
          Move(static_cast<std::int32_t>((packed & 0xFFF) << 20) >> 20,
               static_cast<std::int32_t>((packed >> 12) << 20) >> 20);
          break;
        }
        case 10:
          Move(high, r.I8());
          break;
        default:
          // Unknown commands are skipped and the record continues.
          core::Warning("unhandled POI command (1)", kPoiCaption);
          continue;
      }
      if (!r.Ok()) return fail();
      break;  // a position ends the record
    }
    int const code = (a >> 1) & 15;
    // Code 11 holds the house number in bits 5..15, at most 2047, so four decimal digits fit the
    // 8-byte buffer.
    if (code == 11) {
      if (texts) {
        char digits[8];
        auto const res = std::to_chars(digits, digits + sizeof digits, a >> 5);
        point.houseNumber.Assign(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
      }
      continue;
    }
    if (code == 9 || code == 10) {
      // Bits 11..15 count digits, packed two per byte, so 7 digits take 4 bytes.
      std::string_view const bytes = r.Text(((a >> 11) + 1) >> 1);
      if (!r.Ok()) return fail();
      if (texts) FormatPackedPhone(a, bytes, code == 9 ? point.phone1 : point.phone2);
      continue;
    }
    // Bits 5..10 give the text length, so a text holds at most 63 bytes. The bytes are consumed
    // even when texts are not wanted, which keeps the offset right.
    std::string_view const text = r.Text((a >> 5) & 0x3F);
    if (!r.Ok()) return fail();
    int const nameClass = (a >> 11) & 7;
    if (!texts) continue;
    switch (code) {
      case 0:
        point.name.Assign(text);
        point.nameClass = nameClass;
        break;
      case 1: point.secondName.Assign(text); break;
      case 2: point.text2.Assign(text); break;
      case 3: point.text3.Assign(text); break;
      case 4: point.phone1.Assign(text); break;
      case 5: point.phone2.Assign(text); break;
      case 6: point.houseNumber.Assign(text); break;
      case 7: point.zipText.Assign(text); break;
      case 8: point.streetText.Assign(text); break;
      default: core::Warning("unhandled POI command (3)", kPoiCaption); break;
    }
  }
  // The loop ends only at a position command, so each returned record has its coordinates updated.
  point.position = cell.ToMap(m_x, m_y);
  // nameClass comes from 3 bits and stays 0 when no code 0 text is read, so it always indexes the
  // eight slots.
  point.languageCode = cell.textHeader.languages[static_cast<std::size_t>(point.nameClass)];
  point.group = CharsetGroup(point.languageCode);
  m_pos = r.Offset();
  ++m_index;
  return true;
}

}  // namespace mapdb
