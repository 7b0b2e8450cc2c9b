/*
 * Decodes a coded run of house numbers into a fixed array, and interpolates a number along a
 * segment. DecodeHouseNumbers first reads a lead byte that sets the direction, the pair step and
 * the default tag group. It then reads opcode bytes whose low three bits choose a delta, pair,
 * absolute, empty-pair or tag-override form. All of these feed a Producer that stops output at the
 * requested count.
 */
#include "mapdb/house_numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mapdb {

namespace {

class Producer {
public:
  Producer(HouseNumberSide & out, std::size_t count) : m_out(out), m_count(count) {}
  bool Full() const { return m_out.count >= m_count; }
  void Value(std::int32_t number, std::uint8_t tag) {
    if (Full()) return;  // a byte producing more than asked for: the surplus is dropped
    m_out.values[m_out.count++] = {number & 0xFFFFFF, tag};
  }

private:
  HouseNumberSide & m_out;
  std::size_t m_count;
};

}  // namespace

bool DecodeHouseNumbers(std::span<std::byte const> stream, std::size_t & pos, std::size_t count,
                        HouseNumberSide & out) {
  out.valid = false;
  out.count = 0;
  count = std::min(count, kMaxHouseNumbers);
  auto next = [&](std::uint32_t & b) {
    if (pos >= stream.size()) return false;
    b = static_cast<std::uint32_t>(stream[pos++]);
    return true;
  };
  std::uint32_t lead = 0;
  if (!next(lead) || (lead & 7) != 7) return false;
  // Bit 7 makes the sequence descend; bit 6 picks a pair step of one, otherwise two, in that
  // direction. With both bits clear, a pair starting at 10 yields 10 and 12.
  int const s = (lead & 0x80) ? -1 : 1;
  int const t = (lead & 0x40) ? s : 2 * s;
  // Tags are the group plus 2, so 2 to 5. An override applies to the next two tagged values only.
  int const g0 = static_cast<int>((lead >> 5) & 3);
  int override = 0;  // values left that take `overrideGroup`
  int overrideGroup = 0;
  std::int32_t v = 0;
  Producer produce(out, count);
  auto tag = [&]() -> std::uint8_t {
    int g = g0;
    if (override > 0) {
      g = overrideGroup;
      --override;
    }
    return static_cast<std::uint8_t>(g + 2);
  };
  auto one = [&](std::int32_t n) { produce.Value(n, tag()); };
  while (!produce.Full()) {
    std::uint32_t b = 0;
    std::uint32_t b2 = 0;
    if (!next(b)) return false;
    switch (b & 7) {
      case 0: v += static_cast<std::int32_t>(b >> 3) * s; one(v); break;
      case 1:
        v += static_cast<std::int32_t>(b >> 3) * s;
        one(v);
        one(v + t);
        v += t;
        break;
      case 2:
      case 3:
        if (!next(b2)) return false;
        // A 13-bit delta across two bytes, low byte first: b = 0x0A and b2 = 0x01 give 0x10A >> 3
        // = 33.
        v += static_cast<std::int32_t>(((b2 << 8) | b) >> 3) * s;
        one(v);
        if ((b & 7) == 3) {
          one(v + t);
          v += t;
        }
        break;
      case 4: v = static_cast<std::int32_t>(b >> 3); one(v); break;
      case 5:
        if (!next(b2)) return false;
        v = static_cast<std::int32_t>((((b2 << 8) | b) >> 3) & 0x1FFF);
        one(v);
        break;
      case 6:
        // Empty pairs neither move v nor use up an override.
        for (std::uint32_t i = 0; i < (b >> 3) * 2; ++i) produce.Value(0, kTagNoNumbers);
        break;
      default: {
        std::uint32_t const sub = (b >> 3) & 3;
        if (sub == 3) return false;
        if (sub == 0) {
          std::uint32_t lo = 0;
          std::uint32_t hi = 0;
          if (!next(lo) || !next(hi)) return false;
          v = static_cast<std::int32_t>(lo | (hi << 8));
          one(v);
        } else {
          // Sub-codes 1 and 2 restart the override, discarding any count still pending.
          override = 2;
          overrideGroup = static_cast<int>((b >> 5) & 3);
        }
        break;
      }
    }
  }
  out.valid = true;
  return true;
}

std::int32_t HouseNumberAt(HouseNumber start, HouseNumber end, double f) {
  // Tags of 3 and below step by 2. Start 10, end 20, tag 2, f = 0.5: span 10 is five steps,
  // floor(6 × 0.5) = 3, giving 16. At f = 1, floor gives 6, capped to 5, giving 20.
  std::int32_t const step = start.tag <= 3 ? 2 : 1;
  std::int64_t const span = std::llabs(std::int64_t{end.number} - start.number);
  f = std::clamp(f, 0.0, 1.0);
  auto k = static_cast<std::int64_t>(std::floor((static_cast<double>(span / step) + 1) * f));
  k = std::min<std::int64_t>(k, span / step);
  std::int64_t const dir = end.number >= start.number ? 1 : -1;
  return static_cast<std::int32_t>(start.number + dir * step * k);
}

}  // namespace mapdb
