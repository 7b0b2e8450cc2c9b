// qk7 text: a text drawn with a compiled font on a plain surface, as PNG, for looking at fonts.
#include <algorithm>
#include <iostream>
#include <string>

#include "core/text.hpp"
#include "draw/bitmap_draw.hpp"
#include "draw/font_draw.hpp"
#include "platform/codepage.hpp"
#include "platform/file.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/png_writer.hpp"

namespace qk7 {
namespace {

constexpr int kMargin = 12;
// 256 MiB is the largest font file that will be read.
constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{256} << 20;

// Reads the whole file. It fails if the file cannot be opened, if its size is unknown or over the
// cap, or if the read comes up short.
bool ReadHostFile(std::string const & path, std::string & bytes) {
  platform::File file = platform::File::OpenHostPath(path, platform::OpenMode::Read);
  if (!file.IsOpen()) return false;
  std::int64_t const size = file.Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFontFileBytes) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return file.Read(bytes.data(), bytes.size()) == size;
}

bool ParseColor(std::string const & text, std::uint32_t & rgb) {
  // Needs exactly six hex digits with no prefix, so "FF8000" gives 0xFF8000.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  rgb = static_cast<std::uint32_t>(core::ParseHex(text));
  return true;
}

bool ParseInt(std::string const & text, int & value) {
  // Only a leading '-' is allowed, so "+5" fails. The seven-character limit keeps the value below
  // 10^7, so it fits an int.
  std::size_t const i = text.starts_with('-') ? 1 : 0;
  if (i >= text.size() || text.size() > 7 ||
      text.find_first_not_of("0123456789", i) != std::string::npos)
    return false;
  value = core::ParseDecimal(text);
  return true;
}

int RunText(Args & args) {
  bool const halo = args.TakeFlag("--halo");
  std::string fontPath, text, angleText = "0", modeText = "2", output;
  std::string color = "000000", edge = "FFFFFF", background = "FFFFFF";
  // `missing` is shared by every TakeOption call below and is never reset. A value missing from
  // any one option makes the whole command a usage error.
  bool missing = false;
  bool const hasFont = args.TakeOption("--font", fontPath, missing);
  bool const hasText = args.TakeOption("--text", text, missing);
  args.TakeOption("--angle", angleText, missing);
  args.TakeOption("--mode", modeText, missing);
  args.TakeOption("--color", color, missing);
  args.TakeOption("--edge", edge, missing);
  args.TakeOption("--background", background, missing);
  bool const hasOut = args.TakeOption("-o", output, missing);
  // The command takes no positional arguments. The font, the text and the output must all be
  // given.
  if (missing || !args.OnlyPositional() || !args.Positional().empty() || !hasFont || !hasText ||
      !hasOut)
    return UsageError("text");
  int angle = 0;
  int mode = 0;
  std::uint32_t textRgb = 0, edgeRgb = 0, backgroundRgb = 0;
  if (!ParseInt(angleText, angle) || !ParseInt(modeText, mode))
    return UsageError("text", "--angle and --mode take whole numbers");
  if (!ParseColor(color, textRgb) || !ParseColor(edge, edgeRgb) ||
      !ParseColor(background, backgroundRgb))
    return UsageError("text", "colours are six hexadecimal digits RRGGBB");

  std::string bytes;
  if (!ReadHostFile(fontPath, bytes)) {
    std::cerr << "qk7 text: cannot read " << fontPath << "\n";
    return kExitFailure;
  }
  draw::CFontDraw font;
  draw::MemoryFontInput in(std::as_bytes(std::span(bytes)));
  if (!font.LoadFont(in)) return kExitFailure;
  // The mode is used twice: it is set on the font, and it picks the code page used to turn the
  // UTF-8 text into the font's 8-bit text.
  font.SetMode(mode);
  std::string const text8 = platform::FromUtf8(text, platform::CodePageForCharsetGroup(mode));

  // The surface holds the text box turned by the angle plus a margin for descenders and halo.
  auto const box = font.GetTextBox(0, 0, text8, angle);
  // The bounds start at 0, so the drawing origin always lies inside the box. For example, corners
  // with x from -5 to 40 give minX -5, maxX 40 and a width of 45 + 2 * pad.
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (auto const & c : box) {
    minX = std::min(minX, c.x), minY = std::min(minY, c.y);
    maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
  }
  // For a line height of 20, pad is 12 + 10 = 22 pixels on every side.
  int const pad = kMargin + font.LineHeight() / 2;
  int const width = maxX - minX + 2 * pad;
  int const height = maxY - minY + 2 * pad;
  draw::CBitmapDraw surface;
  // The side limits are checked before Allocate. The surface has 16 bits per pixel.
  if (width > draw::kMaxSurfaceSide || height > draw::kMaxSurfaceSide ||
      !surface.Allocate(width, height, 16)) {
    std::cerr << "qk7 text: the text is too large to draw\n";
    return kExitFailure;
  }
  // Converts RRGGBB to RGB565 by keeping the top 5 bits of red, the top 6 bits of green and the
  // top 5 bits of blue. FFFFFF gives 0xFFFF, and 808080 gives 0x8000 | 0x0400 | 0x0010 = 0x8410.
  std::uint16_t const fill = static_cast<std::uint16_t>(
      (backgroundRgb >> 19 & 0x1F) << 11 | (backgroundRgb >> 10 & 0x3F) << 5 | (backgroundRgb >> 3 & 0x1F));
  for (int y = 0; y < height; ++y) std::fill_n(surface.Row16(y), width, fill);

  // The background is filled before binding and drawing, so the text is drawn over it.
  font.Bind(surface);
  font.SetTextColor(textRgb);
  font.SetEdgeColor(edgeRgb);
  font.SetHalo(halo);
  // Shifting by -minX and -minY puts the box's smallest corner at (pad, pad).
  font.DrawText(pad - minX, pad - minY, text8, angle);
  std::string error;
  if (!WritePng(surface, output, error)) {
    std::cerr << "qk7 text: " << error << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

// With usesSettings false, main neither resolves the home directory nor flushes the settings for
// this command.
QK7_COMMAND("text",
            "text --font FILE.vmf --text TEXT [--angle DEG] [--halo] [--mode N] [--color RRGGBB] "
            "[--edge RRGGBB] [--background RRGGBB] -o OUT.png",
            RunText, false);

}  // namespace
}  // namespace qk7
