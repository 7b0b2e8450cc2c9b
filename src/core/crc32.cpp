/*
 * Builds the 256-entry lookup table at compile time, then updates the CRC one byte at a time, most
 * significant bit first.
 */
#include "core/crc32.hpp"

#include <array>

namespace core {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint32_t Crc32Mpeg2(std::span<std::byte const> data, std::uint32_t crc) {
  for (std::byte b : data)
    crc = (crc << 8) ^ kTable[((crc >> 24) ^ static_cast<std::uint32_t>(b)) & 0xFFu];
  return crc;
}

}  // namespace core
