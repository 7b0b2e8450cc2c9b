#pragma once
// House-number sequences: per road side a start and an end number for every segment, coded
// as a lead byte and a stream of delta, absolute and tag-group bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mapdb {

inline constexpr std::size_t kMaxHouseNumbers = 64;
inline constexpr std::uint8_t kTagNoNumbers = 1;

struct HouseNumber {
  std::int32_t number = 0;  // 24 bits in the stream
  std::uint8_t tag = 0;     // 1 no numbers; 2, 3 steps of 2; 4, 5 steps of 1
  friend bool operator==(HouseNumber const &, HouseNumber const &) = default;
};

struct HouseNumberSide {
  bool valid = false;
  std::uint8_t count = 0;
  std::array<HouseNumber, kMaxHouseNumbers> values{};
};

// Decodes one sequence of `count` values starting at `pos`; advances `pos` past it. False for an
// invalid lead byte, an invalid tag-group byte or a stream that ends early; `pos` is then
// unreliable for the next sequence.
bool DecodeHouseNumbers(std::span<std::byte const> stream, std::size_t & pos, std::size_t count,
                        HouseNumberSide & out);

// The house number at fraction `f` (0..1) along a segment numbered from `start` to `end`.
// Stays inside [start, end]: the raw formula steps one number past `end` at f = 1.
std::int32_t HouseNumberAt(HouseNumber start, HouseNumber end, double f);

}  // namespace mapdb
