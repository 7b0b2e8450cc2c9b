// The ".bmp" and ".tga" decoders on arbitrary bytes: every target format of the ".bmp" loader,
// then the ".tga" loader. A loaded surface is read back whole so a wrong size shows up.
#include <cstddef>
#include <cstdint>
#include <span>

#include "draw/bitmap_draw.hpp"

namespace {
unsigned Touch(draw::CBitmapDraw const & b) {
  unsigned sum = 0;
  if (!b.HasPixels()) return 0;
  std::size_t const n = draw::DrawSurface::ByteSize(b.Width(), b.Height(), b.BitsPerPixel());
  for (std::size_t i = 0; i < n; ++i) sum += b.Data()[i];
  return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  auto const bytes = std::as_bytes(std::span(data, size));
  draw::CBitmapDraw bitmap;
  volatile unsigned sink = 0;
  for (int target : {4, 8, 16, 24, 32})
    if (bitmap.DecodeBmp(bytes, target)) sink = sink + Touch(bitmap);
  if (bitmap.DecodeTga(bytes)) sink = sink + Touch(bitmap);
  return 0;
}
