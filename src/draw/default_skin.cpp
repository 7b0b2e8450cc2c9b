/*
 * Generates the default button skin in memory: for each name in kHudStates it paints one smoothed
 * button into a single horizontal strip and adds a matching part and state to the skin text.
 * MakeDefaultHudSkin drives the whole path. IconOf turns a name into a coverage test built from
 * small unit-square shape tests, PaintButton samples that test per pixel, and EncodeTga32 packs
 * the strip as an uncompressed 32-bit TGA. The result is two files, the skin text and the bitmap
 * it names, with buttons 64 pixels square for high resolution and 32 otherwise.
 */
#include "draw/default_skin.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

namespace draw {
namespace {

// Shapes in unit coordinates of one button (0..1 across, y downwards).
using Shape = std::function<bool(double, double)>;

bool Box(double u, double v, double x0, double y0, double x1, double y1) {
  return u >= x0 && u <= x1 && v >= y0 && v <= y1;
}
bool Disc(double u, double v, double cx, double cy, double r) {
  return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= r * r;
}
// A band of thickness t just inside radius r: the point's distance from the centre must lie
// between r − t and r, so for the zoom icon that is 0.12 to 0.2.
bool Ring(double u, double v, double cx, double cy, double r, double t) {
  double const d = std::hypot(u - cx, v - cy);
  return d <= r && d >= r - t;
}
// A stroke of width t between two points. k is the point's projection onto the segment as a
// fraction of its length, clamped to 0…1 so the ends become round caps, and the point counts when
// it lies within t / 2 of that nearest point. A zero-length segment gives k = 0, a disc of radius
// t / 2.
bool Bar(double u, double v, double x0, double y0, double x1, double y1, double t) {
  double const dx = x1 - x0, dy = y1 - y0;
  double const len2 = dx * dx + dy * dy;
  double k = len2 == 0 ? 0 : ((u - x0) * dx + (v - y0) * dy) / len2;
  k = std::clamp(k, 0.0, 1.0);
  return std::hypot(u - (x0 + k * dx), v - (y0 + k * dy)) <= t / 2;
}
// Inside when the point is on the same side of all three edges; accepting either all non-negative
// or all non-positive signs makes both winding orders work, and points on an edge count.
bool Triangle(double u, double v, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [&](double x0, double y0, double x1, double y1) {
    return (x1 - x0) * (v - y0) - (y1 - y0) * (u - x0);
  };
  double const d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
  return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

Shape IconOf(std::string_view name) {
  double const t = 0.13;  // stroke width
  if (name == "plus")
    return [=](double u, double v) { return Bar(u, v, 0.25, 0.5, 0.75, 0.5, t) || Bar(u, v, 0.5, 0.25, 0.5, 0.75, t); };
  if (name == "minus") return [=](double u, double v) { return Bar(u, v, 0.25, 0.5, 0.75, 0.5, t); };
  if (name == "hand")
    return [=](double u, double v) {
      return Box(u, v, 0.3, 0.45, 0.7, 0.78) || Bar(u, v, 0.36, 0.3, 0.36, 0.5, 0.09) ||
             Bar(u, v, 0.47, 0.24, 0.47, 0.5, 0.09) || Bar(u, v, 0.58, 0.26, 0.58, 0.5, 0.09) ||
             Bar(u, v, 0.66, 0.35, 0.66, 0.5, 0.08) || Bar(u, v, 0.3, 0.6, 0.2, 0.45, 0.09);
    };
  if (name == "zoom")
    return [=](double u, double v) { return Ring(u, v, 0.44, 0.44, 0.2, 0.08) || Bar(u, v, 0.58, 0.58, 0.76, 0.76, t); };
  if (name == "cubes")
    return [=](double u, double v) {
      return Box(u, v, 0.22, 0.5, 0.46, 0.74) || Box(u, v, 0.54, 0.5, 0.78, 0.74) || Box(u, v, 0.38, 0.24, 0.62, 0.46);
    };
  if (name == "home")
    return [=](double u, double v) {
      return Triangle(u, v, 0.5, 0.2, 0.2, 0.5, 0.8, 0.5) ||
             (Box(u, v, 0.3, 0.5, 0.7, 0.78) && !Box(u, v, 0.44, 0.6, 0.56, 0.78));
    };
  if (name == "list")
    return [=](double u, double v) {
      return Bar(u, v, 0.28, 0.32, 0.72, 0.32, 0.09) || Bar(u, v, 0.28, 0.5, 0.72, 0.5, 0.09) ||
             Bar(u, v, 0.28, 0.68, 0.72, 0.68, 0.09);
    };
  // Any name not matched above falls back to two crossing diagonal bars.
  return [=](double u, double v) { return Bar(u, v, 0.3, 0.3, 0.7, 0.7, t) || Bar(u, v, 0.7, 0.3, 0.3, 0.7, t); };
}

// One button: a translucent dark rounded square with a light rim and the white icon, 4 x 4
// samples per pixel so the edges stay smooth at 32 pixels.
void PaintButton(std::vector<std::uint32_t> & out, int stride, int left, int side, Shape const & icon) {
  double const r = 0.2;
  // Rounded square with corner radius r: clamping the point into the core 0.2…0.8 gives its
  // nearest core point, and the point is inside when within r of it; e.g. (0.05, 0.05) is about
  // 0.212 from (0.2, 0.2), so that corner is cut off.
  auto inside = [&](double u, double v) {
    double const cx = std::clamp(u, r, 1 - r), cy = std::clamp(v, r, 1 - r);
    return Disc(u, v, cx, cy, r);
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int body = 0, rim = 0, glyph = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          // Sample centres of a 4 × 4 grid in unit coordinates; for side 32 the first sample of
          // pixel 0 is at u = 0.125 / 32.
          double const u = (x + (sx + 0.5) / 4) / side, v = (y + (sy + 0.5) / 4) / side;
          if (!inside(u, v)) continue;
          ++body;
          double const m = 0.06;
          // Scaling the sample away from the centre by 1 / (1 − 2m) tests it against the shape
          // shrunk by m on each side; a sample in the button but outside that shrunk shape is rim,
          // and only samples inside it can hit the icon.
          if (!inside((u - 0.5) / (1 - 2 * m) + 0.5, (v - 0.5) / (1 - 2 * m) + 0.5)) ++rim;
          else if (icon(u, v)) ++glyph;
        }
      // Pixels with no covered sample keep 0, fully transparent.
      if (body == 0) continue;
      // Colours blended by sample counts: body navy, rim and glyph white.
      double const w = 1.0 / body;
      double const light = (rim + glyph) * w;
      auto channel = [&](double base) { return static_cast<std::uint32_t>(std::lround(base * (1 - light) + 255 * light)); };
      // Alpha is the coverage fraction times 170 for plain body, rising to 255 when every covered
      // sample is light. A fully covered pixel with 8 light samples has light = 0.5, alpha
      // lround(212.5) = 213 and red lround(32 × 0.5 + 127.5) = 144.
      std::uint32_t const alpha = static_cast<std::uint32_t>(std::lround(body / 16.0 * (170 + 85 * light)));
      // The strip is side × count pixels wide, so each button starts at column left in every row.
      out[static_cast<std::size_t>(y) * stride + left + x] =
          alpha << 24 | channel(32) << 16 | channel(56) << 8 | channel(104);
    }
}

// Low byte first, the order of the TGA header's 16-bit fields.
void Put16(std::vector<std::byte> & out, unsigned v) {
  out.push_back(static_cast<std::byte>(v & 0xFF));
  out.push_back(static_cast<std::byte>(v >> 8 & 0xFF));
}

// Copies the characters, so the returned file owns its bytes after the local text string is gone.
std::vector<std::byte> Bytes(std::string_view text) {
  auto const * p = reinterpret_cast<std::byte const *>(text.data());
  return {p, p + text.size()};
}

}  // namespace

std::vector<std::byte> EncodeTga32(std::vector<std::uint32_t> const & pixels, int width, int height) {
  // The 18-byte header: zero ID length and colour map type, image type 2 at byte 2, zeros up to
  // byte 12, then width, height, 32 bits per pixel and descriptor 8. That descriptor means eight
  // alpha bits and a bottom-left origin, which is why the rows below are written from the last one
  // up.
  std::vector<std::byte> out(2, std::byte{0});
  out.push_back(std::byte{2});  // uncompressed true colour
  out.resize(12, std::byte{0});
  Put16(out, static_cast<unsigned>(width));
  Put16(out, static_cast<unsigned>(height));
  out.push_back(std::byte{32});
  out.push_back(std::byte{8});
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t const p = pixels[static_cast<std::size_t>(y) * width + x];
      // Each 0xAARRGGBB word is written low byte first, so the file holds blue, green, red and
      // alpha in that order.
      for (int shift : {0, 8, 16, 24}) out.push_back(static_cast<std::byte>(p >> shift & 0xFF));
    }
  return out;
}

std::vector<GeneratedSkinFile> MakeDefaultHudSkin(bool highResolution) {
  int const side = highResolution ? 64 : 32;
  int const count = static_cast<int>(std::size(kHudStates));
  // One strip holding every button side by side, all zero (transparent) until painted.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side * count, 0);
  std::string const suffix = highResolution ? "hi" : "lo";
  std::string const bitmap = "hud_" + suffix + ".tga";
  std::string text = "// On-map buttons of the main view, generated by qk7 prepare.\n<gui>\n<control>\n";
  text += "name=hud\nbitmap=" + bitmap + "\n<parts>\n";
  for (int i = 0; i < count; ++i) {
    // Button i covers columns i × side to i × side + side − 1; with side 32 the third button
    // starts at x = 64, the same offset its part line records.
    PaintButton(pixels, side * count, i * side, side, IconOf(kHudStates[i]));
    text += "part=[" + std::to_string(i) + "] " + kHudStates[i] + "," + std::to_string(i * side) + ",0," +
            std::to_string(side) + "," + std::to_string(side) + ",\n";
  }
  text += "</parts>\n";
  // Each state's line value is the index i, the same number as its part's bracket.
  for (int i = 0; i < count; ++i)
    text += std::string("<state>\nname=") + kHudStates[i] + "\ncolr=FFFFFF\nline=" + std::to_string(i) +
            "\n</state>\n";
  text += "</control>\n</gui>\n";
  // The text file comes first, then the bitmap under the name the text refers to.
  return {{"hud_" + suffix + ".txt", Bytes(text)}, {bitmap, EncodeTga32(pixels, side * count, side)}};
}

}  // namespace draw
