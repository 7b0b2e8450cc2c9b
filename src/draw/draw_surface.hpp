#pragma once
// DrawSurface: an off-screen pixel buffer with pen and fill colours, the base of every drawing
// object. The pixels are not owned here (see CBitmapDraw); rows run top to bottom, packed.
//
// Formats: 16 bpp RGB565 words (the display format); 24 and 32 bpp one 0xAARRGGBB word per
// pixel; 8 bpp one byte per pixel; 4 bpp grey levels, two pixels per byte over the whole buffer,
// the even pixel in the high nibble.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/file_lib.hpp"

namespace draw {

inline constexpr int kMaxSurfaceSide = 32767;  // width and height are 16-bit signed

class DrawSurface {
 public:
  explicit DrawSurface(std::string_view nameTag = "draw.surface");
  virtual ~DrawSurface() = default;
  DrawSurface(DrawSurface const &) = delete;
  DrawSurface & operator=(DrawSurface const &) = delete;

  // Sets the geometry and then the auxiliary value. False (and an empty surface) for a size
  // outside 0…32767, an unknown format or missing pixels.
  virtual bool Create(int width, int height, void * data, int bitsPerPixel, std::uint32_t aux);
  virtual bool SetGeometry(int width, int height, void * data, int bitsPerPixel);

  // The reader images are loaded through: `reader` (not owned; it must outlive the surface), or
  // with none given an own one named after the name tag.
  void AttachReader(core::FileLib * reader = nullptr);
  core::FileLib & Reader();

  // Opaque colours 0x00RRGGBB.
  void SetPenColor(std::uint32_t rgb);
  void SetFillColor(std::uint32_t rgb);
  // 0xAARRGGBB, alpha 0 = opaque; also computes the blending terms of the translucent span.
  void SetPenColorAlpha(std::uint32_t argb);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int BitsPerPixel() const { return m_bitsPerPixel; }
  std::uint32_t Aux() const { return m_aux; }
  std::string_view NameTag() const { return m_nameTag.data(); }
  bool HasPixels() const { return m_data != nullptr; }
  std::uint8_t * Data() const { return m_data; }
  // Bytes of the whole buffer for this geometry.
  static std::size_t ByteSize(int width, int height, int bitsPerPixel);

  std::uint16_t * Row16(int y) const {
    return reinterpret_cast<std::uint16_t *>(m_data) + static_cast<std::size_t>(y) * m_width;
  }
  std::uint32_t * Row32(int y) const {
    return reinterpret_cast<std::uint32_t *>(m_data) + static_cast<std::size_t>(y) * m_width;
  }
  bool Contains(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(m_width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(m_height);
  }
  // Any format, 0 outside the surface: RGB565, 0xAARRGGBB, a byte or a grey level.
  std::uint32_t PixelAt(int x, int y) const;

  std::uint16_t Pen565() const { return m_pen565; }
  std::uint16_t Fill565() const { return m_fill565; }
  std::uint8_t PenAlpha() const { return m_penAlpha; }

  // Copies a source rectangle that lies wholly inside this surface to `dst`, clipped to it.
  // Equal formats copy plainly; a 32-bit source on a 16-bit destination blends by its alpha
  // byte (0xFF opaque, 0 invisible); other pairs do nothing.
  void CopyRect(int sx, int sy, int w, int h, DrawSurface & dst, int dx, int dy) const;
  // As CopyRect for 16→16 and 32→16, with an overall opacity of 0–100; a 16-bit source treats
  // the colour of its top-left pixel as transparent.
  void CopyWithOpacity(int sx, int sy, int w, int h, DrawSurface & dst, int dx, int dy,
                       int opacity) const;
  // Same formats only, no clipping: both rectangles must fit. The top-left pixel's colour is
  // transparent.
  void CopyWithColorKey(int sx, int sy, int w, int h, DrawSurface & dst, int dx, int dy) const;
  // 2 × 2 down-sampling of this 16-bit surface into `dst` (pixel x, y goes to x ÷ 2, y ÷ 2).
  void AntialiasW(DrawSurface & dst) const;
  // Night and dimming transforms 1–8 of a 16-bit surface, in place; others do nothing.
  void ColorTransform(int type);

 protected:
  void Clear();

  std::array<char, 13> m_nameTag{};
  std::int16_t m_width = 0;
  std::int16_t m_height = 0;
  std::int16_t m_bitsPerPixel = 0;
  std::uint8_t * m_data = nullptr;
  std::uint32_t m_aux = 0;
  std::uint16_t m_pen565 = 0;
  std::uint8_t m_penRed = 0, m_penGreen = 0, m_penBlue = 0, m_penAlpha = 0;
  std::uint16_t m_fill565 = 0;
  std::uint8_t m_fillRed = 0, m_fillGreen = 0, m_fillBlue = 0;
  // Blending terms of the pen: 255 − alpha and (255 − alpha) × each channel.
  std::uint32_t m_penWeight = 255, m_penRedTerm = 0, m_penGreenTerm = 0, m_penBlueTerm = 0;
  core::FileLib * m_reader = nullptr;
  std::unique_ptr<core::FileLib> m_ownReader;  // created on the first load
};

// Colour transform of one pixel (exposed for tests and for transforming single colours).
std::uint16_t TransformPixel(std::uint16_t p, int type);

}  // namespace draw
