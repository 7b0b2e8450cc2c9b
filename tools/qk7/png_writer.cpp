/*
 * Encodes a 16-bit RGB565 surface as an 8-bit RGB PNG. libpng writes its output through
 * WriteToSink into an in-memory Sink, one expanded row at a time. Only after encoding succeeds is
 * the whole buffer written to the host file in one atomic write. A libpng error and an allocation
 * failure in the sink both produce the same message.
 */
#include "tools/qk7/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "draw/color.hpp"
#include "platform/file.hpp"

namespace qk7 {
namespace {

// An exception cannot pass through libpng, so a failed append is recorded in `failed` and checked
// after encoding.
struct Sink {
  std::vector<std::byte> bytes;
  bool failed = false;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
  auto * sink = static_cast<Sink *>(png_get_io_ptr(png));
  auto const * first = reinterpret_cast<std::byte const *>(data);
  try {
    sink->bytes.insert(sink->bytes.end(), first, first + length);
  } catch (...) {  // out of memory: reported after encoding
    sink->failed = true;
  }
}
// Everything already lands in the vector, so there is nothing to flush.
void FlushSink(png_structp) {}

// RGB565 to 8-bit channels, the top bits repeated into the low ones so white stays white.
void ExpandRow(std::uint16_t const * in, int width, std::vector<png_byte> & out) {
  for (int x = 0; x < width; ++x) {
    unsigned const r = draw::Red5(in[x]), g = draw::Green6(in[x]), b = draw::Blue5(in[x]);
    // For example, r = 31 gives 248 | 7 = 255, and r = 16 gives 128 | 4 = 132.
    out[3 * x] = static_cast<png_byte>(r << 3 | r >> 2);
    out[3 * x + 1] = static_cast<png_byte>(g << 2 | g >> 4);
    out[3 * x + 2] = static_cast<png_byte>(b << 3 | b >> 2);
  }
}

// libpng reports errors by longjmp: nothing with a destructor lives between setjmp and the
// calls that may jump.
bool Encode(draw::DrawSurface const & s, Sink & sink, std::vector<png_byte> & row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when a libpng error jumps back here, and the structures are then
  // destroyed on that path too.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToSink, FlushSink);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.Width()), static_cast<png_uint_32>(s.Height()),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // `row` must already hold 3 × Width bytes, as WritePng sizes it.
  for (int y = 0; y < s.Height(); ++y) {
    ExpandRow(s.Row16(y), s.Width(), row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(draw::DrawSurface const & surface, std::string const & hostPath,
              std::string & error) {
  if (surface.BitsPerPixel() != 16 || !surface.HasPixels() || surface.Width() == 0 ||
      surface.Height() == 0) {
    error = "only non-empty 16-bit surfaces can be written";
    return false;
  }
  Sink sink;
  std::vector<png_byte> row(static_cast<std::size_t>(surface.Width()) * 3);
  if (!Encode(surface, sink, row) || sink.failed) {
    error = "PNG encoding failed";
    return false;
  }
  // A nonzero status is treated as an errno code and turned into text.
  int const status = platform::WriteHostFileAtomically(hostPath, sink.bytes);
  if (status != 0) {
    error = std::strerror(status);
    return false;
  }
  return true;
}

}  // namespace qk7
