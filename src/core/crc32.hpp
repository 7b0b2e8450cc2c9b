#pragma once
// CRC-32 with the MPEG-2 parameters: polynomial 0x04C11DB7, most significant bit first,
// initial value 0xFFFFFFFF, no reflection, no final inversion. Checksum of the settings file
// and identifier of skin files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace core {

std::uint32_t Crc32Mpeg2(std::span<std::byte const> data, std::uint32_t crc = 0xFFFFFFFFu);
inline std::uint32_t Crc32Mpeg2(std::string_view text) {
  return Crc32Mpeg2(std::as_bytes(std::span(text)));
}

}  // namespace core
