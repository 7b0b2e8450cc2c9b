/*
 * Decodes a cell's route extras from a header word and the turn-rule triples that follow it.
 */
#include "mapdb/extra_route_data.hpp"

#include "mapdb/byte_reader.hpp"

namespace mapdb {

ExtraRouteData DecodeExtraRouteData(QuilGridCell const & cell) {
  ExtraRouteData out;
  if (!cell.Has(cell_flags::kExtraRoute)) return out;
  detail::ByteReader r(cell.extraRoute);
  // Bits 0-11 count the rules, bits 12-23 the border nodes and bits 24-31 the value, so 0x05003002
  // gives 2 rules, 3 border nodes and value 5.
  std::uint32_t const head = r.U32();
  if (!r.Ok()) return out;
  out.borderNodes = static_cast<std::uint16_t>((head >> 12) & 0xFFF);
  out.value = static_cast<std::uint8_t>(head >> 24);
  // A short block yields only the whole six-byte triples present.
  std::size_t const count = std::min<std::size_t>(head & 0xFFF, r.Remaining() / 6);
  out.rules.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.rules.push_back({r.U16(), r.U16(), r.U16()});
  return out;
}

}  // namespace mapdb
