/*
 * Converts a 16-bit draw surface to an 8-bit RGB Image, and writes or reads such an Image as a
 * minimal PNG using zlib: the signature, then an IHDR chunk, IDAT and IEND. Compare ties these
 * together. It reads the golden file named after the picture, decodes it and compares pixel by
 * pixel. On a mismatch or a missing file it writes the current frame as <name>.actual.png. Every
 * function here assumes row-major pixels of three bytes each.
 */
#pragma once
// Golden pictures of the renderer tests, kept as PNG files so they can be looked at. 8-bit RGB
// pictures without interlacing are read back; RGB565 widens to RGB by bit
// replication, which loses nothing, so the comparison is exact. QK7_UPDATE_GOLDEN=1 rewrites
// the files from the current pictures.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "draw/draw_surface.hpp"

namespace golden {

// Three bytes per pixel, row by row, so rgb.size() is width * height * 3.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

inline Image FromSurface(draw::DrawSurface const & s) {
  Image img{s.Width(), s.Height(), {}};
  img.rgb.reserve(static_cast<std::size_t>(s.Width()) * s.Height() * 3);
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      std::uint16_t const p = s.Row16(y)[x];
      // Splits RGB565 into 5 bits of red, 6 of green and 5 of blue.
      unsigned const r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      // Copying the top bits into the low ones stretches 0..31 onto 0..255: 31 becomes 248 | 7 =
      // 255, and 16 becomes 128 | 4 = 132.
      img.rgb.push_back(static_cast<std::uint8_t>(r << 3 | r >> 2));
      // Green has 6 bits, so it shifts by 2 and refills 2 bits: 63 becomes 252 | 3 = 255.
      img.rgb.push_back(static_cast<std::uint8_t>(g << 2 | g >> 4));
      img.rgb.push_back(static_cast<std::uint8_t>(b << 3 | b >> 2));
    }
  return img;
}

// Big-endian, as PNG stores its lengths and sizes.
inline void PutU32(std::vector<std::uint8_t> & out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// A PNG chunk is the data length, a four-letter type, the data, then a CRC-32 over type and data
// only; start is taken after the length for that reason.
inline void Chunk(std::vector<std::uint8_t> & out, char const * type, std::vector<std::uint8_t> const & data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t const start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

inline std::vector<std::uint8_t> EncodePng(Image const & img) {
  std::vector<std::uint8_t> raw;
  std::size_t const row = static_cast<std::size_t>(img.width) * 3;
  for (int y = 0; y < img.height; ++y) {
    // Each scanline starts with filter type 0 (none), so the rows go to zlib unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), img.rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
               img.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  // compressBound gives room for the worst case; size is then cut to what compress2 wrote at level
  // 9.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(img.width));
  PutU32(header, static_cast<std::uint32_t>(img.height));
  // Bit depth 8, colour type 2 (truecolour RGB), default compression and filter methods, no
  // interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

inline std::uint32_t GetU32(std::vector<std::uint8_t> const & b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

inline std::optional<Image> DecodePng(std::vector<std::uint8_t> const & b) {
  // Anything shorter than the signature plus one IHDR chunk (8 + 25 bytes) is rejected.
  if (b.size() < 33 || b[1] != 'P') return std::nullopt;
  Image img;
  std::vector<std::uint8_t> z;
  // Each chunk's data is framed by 12 bytes of length, type and CRC. IDAT data is concatenated
  // because a writer may split the stream over several chunks, and other chunk types are skipped.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    std::uint32_t const len = GetU32(b, at);
    // A length reaching past the buffer rejects the file instead of reading beyond it.
    if (at + 12 + len > b.size()) return std::nullopt;
    std::string const type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (type == "IHDR") {
      img.width = static_cast<int>(GetU32(b, at + 8));
      img.height = static_cast<int>(GetU32(b, at + 12));
    } else if (type == "IDAT") {
      z.insert(z.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
    }
    at += 12 + len;
  }
  // The size is bounded before raw is allocated, so a corrupt header cannot request an enormous
  // buffer.
  if (img.width <= 0 || img.height <= 0 || img.width > 4096 || img.height > 4096) return std::nullopt;
  std::size_t const row = static_cast<std::size_t>(img.width) * 3;
  // One filter byte plus width * 3 data bytes per row; uncompress has to fill exactly that,
  // otherwise the data is not an 8-bit RGB picture of the header's size.
  std::vector<std::uint8_t> raw((row + 1) * static_cast<std::size_t>(img.height));
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK || size != raw.size())
    return std::nullopt;
  // The five row filters (pictures of other writers use them all).
  img.rgb.assign(row * static_cast<std::size_t>(img.height), 0);
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t const filter = raw[y * (row + 1)];
    std::uint8_t const * in = raw.data() + y * (row + 1) + 1;
    std::uint8_t * out = img.rgb.data() + y * row;
    // a is the same channel of the pixel to the left, b the byte above and c the one above-left,
    // each 0 outside the picture; up points into rows already reconstructed, as the filters
    // require.
    std::uint8_t const * up = y > 0 ? out - row : nullptr;
    for (std::size_t i = 0; i < row; ++i) {
      int const a = i >= 3 ? out[i - 3] : 0;
      int const b = up != nullptr ? up[i] : 0;
      int const c = i >= 3 && up != nullptr ? up[i - 3] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        // The sum is at most 510, so integer division gives the floor the average filter uses.
        case 3: predictor = (a + b) / 2; break;
        case 4: {
          int const p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Paeth picks whichever of a, b, c is nearest to a + b - c, ties going to a, then b;
          // e.g. a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c is used.
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return std::nullopt;
      }
      // The uint8_t cast reduces the sum modulo 256, as the filters are defined.
      out[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
  }
  return img;
}

inline std::filesystem::path GoldenPath(std::string const & name) {
  // QK7_SOURCE_DIR has to be defined at compile time, since golden files are read from and written
  // into the source tree.
  return std::filesystem::path(QK7_SOURCE_DIR) / "tests" / "mapview" / "golden" / (name + ".png");
}

inline void WriteFile(std::filesystem::path const & path, std::vector<std::uint8_t> const & bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const *>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Empty when the picture equals the golden one; otherwise what differs. The picture that did
// not match is written beside the test's working directory for looking at.
inline std::string Compare(draw::DrawSurface const & surface, std::string const & name) {
  Image const actual = FromSurface(surface);
  auto const path = GoldenPath(name);
  // Only the exact value "1" rewrites the golden file and reports a match; any other value
  // compares.
  char const * update = std::getenv("QK7_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    WriteFile(path, EncodePng(actual));
    return {};
  }
  // A missing or unreadable file gives empty bytes, which DecodePng rejects, so the no-golden
  // message follows.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto const expected = DecodePng(bytes);
  std::string const actualPath = (std::filesystem::current_path() / (name + ".actual.png")).string();
  if (!expected) {
    WriteFile(actualPath, EncodePng(actual));
    return "no golden picture " + path.string() + " (this frame: " + actualPath + ")";
  }
  if (expected->width != actual.width || expected->height != actual.height) return "size differs";
  std::size_t differing = 0, first = 0;
  // Every differing pixel is counted, but only the first index is kept; with width 240, index 245
  // is reported as (5, 1).
  for (std::size_t i = 0; i < actual.rgb.size(); i += 3)
    if (actual.rgb[i] != expected->rgb[i] || actual.rgb[i + 1] != expected->rgb[i + 1] || actual.rgb[i + 2] != expected->rgb[i + 2])
      if (differing++ == 0) first = i / 3;
  if (differing == 0) return {};
  WriteFile(actualPath, EncodePng(actual));
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % actual.width) + ", " +
         std::to_string(first / actual.width) + "); this frame: " + actualPath;
}

}  // namespace golden
