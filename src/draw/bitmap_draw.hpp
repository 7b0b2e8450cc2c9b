#pragma once
// CBitmapDraw: a surface that can own its pixels and load them from 8-bit ".bmp" images and
// uncompressed ".tga" images. The decoders take the file's bytes; a file is untrusted, so every
// size and offset is checked against what the bytes hold and a bad image loads nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "draw/draw_surface.hpp"

namespace draw {

// Largest image file read into memory.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{64} << 20;

class CBitmapDraw : public DrawSurface {
 public:
  CBitmapDraw();

  // Replacing the geometry frees owned pixels first.
  bool SetGeometry(int width, int height, void * data, int bitsPerPixel) override;
  // A zeroed surface owning its pixels (work buffers, tests). Shows the allocation message of
  // the format on failure.
  bool Allocate(int width, int height, int bitsPerPixel);

  // Picks the loader by ".tga" in the path; anything else is read as an 8-bit ".bmp".
  bool LoadImage(std::string_view path, int targetBitsPerPixel = 16);
  // An 8-bit ".bmp" converted to 4, 16, 24 or 32 bpp.
  bool LoadBmp(std::string_view path, int targetBitsPerPixel);
  // A ".tga" of 16 (1-5-5-5), 32 or 8 bits per pixel.
  bool LoadTga(std::string_view path);
  bool DecodeBmp(std::span<std::byte const> file, int targetBitsPerPixel,
                 std::string_view path = {});
  bool DecodeTga(std::span<std::byte const> file, std::string_view path = {});

  bool OwnsPixels() const { return m_pixels != nullptr; }
  std::string const & Path() const { return m_path; }
  // Headers and palette (0x00RRGGBB) of the last ".bmp" read.
  std::array<std::uint8_t, 14> const & BmpFileHeader() const { return m_fileHeader; }
  std::array<std::uint8_t, 40> const & BmpInfoHeader() const { return m_infoHeader; }
  std::array<std::uint32_t, 256> const & Palette() const { return m_palette; }

 private:
  void Release();
  // Takes ownership of `pixels` as the new surface.
  bool Adopt(std::unique_ptr<std::uint8_t[]> pixels, int width, int height, int bitsPerPixel,
             std::string_view path);

  std::unique_ptr<std::uint8_t[]> m_pixels;
  std::size_t m_pixelBytes = 0;
  std::string m_path;
  std::array<std::uint8_t, 14> m_fileHeader{};
  std::array<std::uint8_t, 40> m_infoHeader{};
  std::array<std::uint32_t, 256> m_palette{};
};

}  // namespace draw
