/*
 * Loads 8-bit uncompressed BMP files and 8-, 16- and 32-bit TGA files into pixel buffers owned by
 * a DrawSurface, and allocates blank buffers. Each load releases the current surface, reads the
 * whole file through the file library, decodes it into a new buffer and hands that buffer to
 * Adopt, which sets the geometry and takes ownership. m_pixels and m_pixelBytes track the owned
 * buffer, so SetGeometry can tell it apart from caller memory. A BMP palette is converted once
 * into a table for the target depth, and every pixel is mapped through that table.
 */
#include "draw/bitmap_draw.hpp"

#include <cstring>
#include <new>
#include <optional>

#include "core/message.hpp"
#include "draw/color.hpp"

namespace draw {
namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpInfoHeaderSize = 40;
constexpr std::size_t kBmpPaletteOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
constexpr std::size_t kTgaHeaderSize = 18;

// The one place image files are read from storage: whole, through the file library (an
// archive member or the plain file).
std::optional<std::string> ReadImageFile(core::FileLib & reader, std::string_view path) {
  // A negative size, one over kMaxImageFileBytes or a short read gives nothing; after a successful
  // open the reader is closed in every case.
  if (reader.Open(path) < 0) return std::nullopt;
  std::int64_t const size = reader.Size();
  std::optional<std::string> bytes;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= kMaxImageFileBytes) {
    bytes.emplace(static_cast<std::size_t>(size), '\0');
    std::size_t delivered = 0;
    if (!reader.Read(std::as_writable_bytes(std::span(*bytes)), delivered) ||
        delivered != bytes->size())
      bytes.reset();
  }
  reader.Close();
  return bytes;
}

std::span<std::byte const> Bytes(std::string const & s) {
  return std::as_bytes(std::span(s));
}

// Little-endian fields at a fixed offset; callers check the size first.
std::uint32_t Le16(std::span<std::byte const> d, std::size_t at) {
  // Example: the bytes 34 12 give 0x1234.
  return std::to_integer<std::uint32_t>(d[at]) | std::to_integer<std::uint32_t>(d[at + 1]) << 8;
}
std::uint32_t Le32(std::span<std::byte const> d, std::size_t at) {
  return Le16(d, at) | Le16(d, at + 2) << 16;
}

std::unique_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes) {
  // nothrow, so a failure returns null instead of throwing; a zero-byte request still allocates
  // one byte, so an empty surface has a non-null buffer.
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
}

// The message a failed allocation of each target format shows.
void ReportAllocationFailure(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 4: core::Warning("BitmapDraw: Memory allocation (042)"); break;
    case 16: core::Warning("Memory allocation (162)", "CBitmapDraw::Create16bpp()"); break;
    case 24: core::Warning("Memory allocation (242)", "CBitmapDraw::Create24bpp"); break;
    case 32: core::Warning("BitmapDraw: Memory allocation (322)"); break;
    default: break;
  }
}

bool ValidSide(std::int64_t side) {
  return side > 0 && side <= kMaxSurfaceSide;
}

}  // namespace

CBitmapDraw::CBitmapDraw() : DrawSurface("draw.bitmap") {}

void CBitmapDraw::Release() {
  m_pixels.reset();
  m_pixelBytes = 0;
  Clear();
}

bool CBitmapDraw::SetGeometry(int width, int height, void * data, int bitsPerPixel) {
  // Only the exact start of the owned buffer counts as our own memory.
  if (m_pixels && data == m_pixels.get()) {
    // Our own buffer under a new geometry: it stays owned, and must be large enough.
    if (ByteSize(width, height, bitsPerPixel) > m_pixelBytes) return false;
    return DrawSurface::SetGeometry(width, height, data, bitsPerPixel);
  }
  // Any other pointer is caller memory: the owned buffer is freed and the surface then draws into
  // data without owning it.
  m_pixels.reset();
  m_pixelBytes = 0;
  return DrawSurface::SetGeometry(width, height, data, bitsPerPixel);
}

bool CBitmapDraw::Adopt(std::unique_ptr<std::uint8_t[]> pixels, int width, int height,
                        int bitsPerPixel, std::string_view path) {
  Release();
  // The geometry is set before ownership is taken; if that fails, pixels is freed when the
  // parameter goes out of scope.
  if (!DrawSurface::SetGeometry(width, height, pixels.get(), bitsPerPixel)) return false;
  m_pixels = std::move(pixels);
  m_pixelBytes = ByteSize(width, height, bitsPerPixel);
  // The remembered path is capped at 255 characters.
  m_path.assign(path.substr(0, 255));
  return true;
}

bool CBitmapDraw::Allocate(int width, int height, int bitsPerPixel) {
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  std::size_t const bytes = ByteSize(width, height, bitsPerPixel);
  // A zero size for a surface with positive sides is refused rather than adopting a one-byte
  // buffer.
  if (bytes == 0 && width > 0 && height > 0) return false;
  auto pixels = AllocatePixels(bytes);
  if (!pixels) {
    ReportAllocationFailure(bitsPerPixel);
    return false;
  }
  // New surfaces start zeroed.
  std::memset(pixels.get(), 0, bytes);
  return Adopt(std::move(pixels), width, height, bitsPerPixel, {});
}

bool CBitmapDraw::LoadImage(std::string_view path, int targetBitsPerPixel) {
  // A case-sensitive substring test anywhere in the path; every other path, including one ending
  // in .TGA, is read as BMP.
  if (path.find(".tga") != std::string_view::npos) return LoadTga(path);
  return LoadBmp(path, targetBitsPerPixel);
}

bool CBitmapDraw::LoadBmp(std::string_view path, int targetBitsPerPixel) {
  Release();  // a failed load leaves no surface
  auto const file = ReadImageFile(Reader(), path);
  return file && DecodeBmp(Bytes(*file), targetBitsPerPixel, path);
}

bool CBitmapDraw::LoadTga(std::string_view path) {
  Release();
  auto const file = ReadImageFile(Reader(), path);
  return file && DecodeTga(Bytes(*file), path);
}

bool CBitmapDraw::DecodeBmp(std::span<std::byte const> file, int target, std::string_view path) {
  Release();
  if (target != 4 && target != 16 && target != 24 && target != 32) return false;
  if (file.size() < kBmpPaletteOffset) return false;
  // BMP header fields, all little-endian: width at 18, height at 22, bit count at 28, compression
  // at 30, colours used at 46 and pixel data offset at 10.
  std::int64_t const width = static_cast<std::int32_t>(Le32(file, 18));
  std::int64_t const rawHeight = static_cast<std::int32_t>(Le32(file, 22));
  // A negative height marks a top-down file; its magnitude is the row count.
  std::int64_t const height = rawHeight < 0 ? -rawHeight : rawHeight;
  std::uint32_t const bitCount = Le16(file, 28);
  std::uint32_t const compression = Le32(file, 30);
  std::uint32_t const colorsUsed = Le32(file, 46);
  if (!ValidSide(width) || !ValidSide(height) || bitCount != 8 || compression != 0) return false;

  // The palette follows the 40-byte information header; a file may store fewer than 256
  // entries, and the ones it stores must be there.
  std::size_t const paletteEntries = colorsUsed == 0 ? 256 : colorsUsed;
  // The subtraction cannot wrap because the size was checked against kBmpPaletteOffset above;
  // palette entries beyond colorsUsed stay 0.
  if (paletteEntries > 256 || file.size() - kBmpPaletteOffset < paletteEntries * 4) return false;
  std::size_t const pixelOffset = Le32(file, 10);
  std::size_t const pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // pixelOffset is compared first, so the subtraction cannot wrap.
  if (pixelOffset > file.size() || file.size() - pixelOffset < pixelBytes) return false;

  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < paletteEntries; ++i) {
    std::size_t const at = kBmpPaletteOffset + 4 * i;  // blue, green, red, reserved
    // Packed as 0xRRGGBB from the file's blue, green, red order.
    palette[i] = std::to_integer<std::uint32_t>(file[at + 2]) << 16 |
                 std::to_integer<std::uint32_t>(file[at + 1]) << 8 |
                 std::to_integer<std::uint32_t>(file[at]);
  }
  std::array<std::uint32_t, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint32_t const c = palette[i];
    // For 4-bit targets the grey level is the channel sum divided by 48, giving 0 to 15: white
    // gives 765 / 48 = 15 and (128, 128, 128) gives 384 / 48 = 8.
    if (target == 16)
      table[i] = Rgb565(c);
    else if (target == 4)
      table[i] = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 48;
    else
      table[i] = c;
  }

  int const w = static_cast<int>(width);
  int const h = static_cast<int>(height);
  auto pixels = AllocatePixels(ByteSize(w, h, target));
  if (!pixels) {
    ReportAllocationFailure(target);
    return false;
  }
  // The 4-bit buffer is zeroed because the loop below ORs nibbles into it.
  if (target == 4) std::memset(pixels.get(), 0, ByteSize(w, h, 4));
  bool const bottomUp = rawHeight > 0;
  auto const * source = reinterpret_cast<std::uint8_t const *>(file.data()) + pixelOffset;
  for (int y = 0; y < h; ++y) {
    // A bottom-up file stores the last row first, so output row y reads file row h - 1 - y.
    std::uint8_t const * in = source + static_cast<std::size_t>(bottomUp ? h - 1 - y : y) * w;
    std::size_t const first = static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      std::uint32_t const v = table[in[x]];
      std::size_t const i = first + x;
      if (target == 16) {
        auto const p = static_cast<std::uint16_t>(v);
        std::memcpy(pixels.get() + 2 * i, &p, 2);
      } else if (target == 4) {
        // Two pixels per byte, the even index in the high nibble; for example pixel 5 goes to the
        // low nibble of byte 2.
        pixels[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? v << 4 : v);
      } else {
        // The other targets store the palette word 0x00RRGGBB as four bytes per pixel.
        std::memcpy(pixels.get() + 4 * i, &v, 4);
      }
    }
  }
  // Headers and palette are copied only after Adopt succeeds, so a failed decode stores none of
  // this file's headers.
  if (!Adopt(std::move(pixels), w, h, target, path)) return false;
  std::memcpy(m_fileHeader.data(), file.data(), kBmpFileHeaderSize);
  std::memcpy(m_infoHeader.data(), file.data() + kBmpFileHeaderSize, kBmpInfoHeaderSize);
  m_palette = palette;
  return true;
}

bool CBitmapDraw::DecodeTga(std::span<std::byte const> file, std::string_view path) {
  Release();
  if (file.size() < kTgaHeaderSize) return false;
  // TGA header fields: width at 12, height at 14, bits per pixel at 16, image descriptor at 17;
  // only three depth and descriptor pairs are accepted.
  std::uint32_t const width = Le16(file, 12);
  std::uint32_t const height = Le16(file, 14);
  std::uint32_t const depth = std::to_integer<std::uint32_t>(file[16]);
  std::uint32_t const descriptor = std::to_integer<std::uint32_t>(file[17]);
  int bpp = 0;
  if (depth == 16 && descriptor == 1)
    bpp = 16;
  else if (depth == 32 && descriptor == 8)
    bpp = 32;
  else if (depth == 8 && descriptor == 8)
    bpp = 8;
  if (bpp == 0 || !ValidSide(width) || !ValidSide(height)) return false;
  int const w = static_cast<int>(width);
  int const h = static_cast<int>(height);
  std::size_t const rowBytes = static_cast<std::size_t>(w) * (bpp / 8);
  std::size_t const bytes = rowBytes * h;
  // The size was checked against the 18-byte header above, so the subtraction cannot wrap.
  if (file.size() - kTgaHeaderSize < bytes) return false;

  auto pixels = AllocatePixels(bytes);
  // Unlike the BMP path, an allocation failure here returns false without a warning.
  if (!pixels) return false;
  auto const * source = reinterpret_cast<std::uint8_t const *>(file.data()) + kTgaHeaderSize;
  for (int y = 0; y < h; ++y) {  // the file is bottom-up
    std::uint8_t const * in = source + static_cast<std::size_t>(h - 1 - y) * rowBytes;
    std::uint8_t * out = pixels.get() + static_cast<std::size_t>(y) * rowBytes;
    if (bpp != 16) {
      // 8- and 32-bit rows are copied unchanged.
      std::memcpy(out, in, rowBytes);
      continue;
    }
    for (int x = 0; x < w; ++x) {  // 1-5-5-5 to 5-6-5: red and green move up one bit
      std::uint32_t const p = in[2 * x] | in[2 * x + 1] << 8;
      // Blue stays in bits 0-4, green and red move up one bit, bit 5 becomes 0 and bit 15 is
      // dropped; for example white 0x7FFF becomes 0xFFDF.
      auto const q = static_cast<std::uint16_t>((p & 0x1F) | (p >> 5) << 6);
      std::memcpy(out + 2 * x, &q, 2);
    }
  }
  // The surface keeps the depth read from the file: 8, 16 or 32 bits.
  return Adopt(std::move(pixels), w, h, bpp, path);
}

}  // namespace draw
