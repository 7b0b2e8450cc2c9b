#pragma once
// Colour helpers of the drawing engine: interface colours are 0xAARRGGBB, surfaces store RGB565.

#include <cstdint>

namespace draw {

// Keeps the top 5 bits of red, 6 of green and 5 of blue.
constexpr std::uint16_t Rgb565(std::uint32_t color) {
  return static_cast<std::uint16_t>(((color >> 19) & 0x1F) << 11 | ((color >> 10) & 0x3F) << 5 |
                                    ((color >> 3) & 0x1F));
}

// Halves each channel of both pixels and adds them, without carry between channels.
constexpr std::uint16_t Average565(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>((a & b) + (((a ^ b) >> 1) & 0x7BEF));
}

// The channels of an RGB565 pixel at their own precision.
constexpr unsigned Red5(std::uint16_t p) {
  return p >> 11;
}
constexpr unsigned Green6(std::uint16_t p) {
  return (p >> 5) & 0x3F;
}
constexpr unsigned Blue5(std::uint16_t p) {
  return p & 0x1F;
}
constexpr std::uint16_t Pack565(unsigned r5, unsigned g6, unsigned b5) {
  return static_cast<std::uint16_t>((r5 & 0x1F) << 11 | (g6 & 0x3F) << 5 | (b5 & 0x1F));
}

// Per-channel mix (a × wa + b × (scale − wa)) ÷ scale at the pixel's own precision.
constexpr std::uint16_t Mix565(std::uint16_t a, std::uint16_t b, unsigned wa, unsigned scale) {
  unsigned const wb = scale - wa;
  return Pack565((Red5(a) * wa + Red5(b) * wb) / scale, (Green6(a) * wa + Green6(b) * wb) / scale,
                 (Blue5(a) * wa + Blue5(b) * wb) / scale);
}

}  // namespace draw
