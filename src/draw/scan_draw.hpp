#pragma once
// The scan drawer: horizontal spans (solid, patterned, translucent, with soft ends), convex
// polygons, discs, and the anti-aliasing accumulator that gathers 4 × 4 sub-samples per pixel
// for the polygon fill and the anti-aliased discs. Coordinates of the anti-aliased calls are in
// quarter pixels (x) and sub-rows (y = pixel row × 4 + 0…3).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/draw_surface.hpp"

namespace draw {

struct Point16 {
  std::int16_t x;
  std::int16_t y;
};

struct PixelPoint {
  int x;
  int y;
};

class ScanDraw : public DrawSurface {
 public:
  static constexpr int kMaxPatterns = 10;
  static constexpr int kPatternSide = 64;
  static constexpr int kMaxDiscRadius = 240;

  ScanDraw();
  // Sizes the accumulator and the convex-span table for the surface (allocated here only,
  // never while drawing).
  bool SetGeometry(int width, int height, void * data, int bitsPerPixel) override;

  // "%sskin/%s/pattern.dat" of the home directory and skin setting.
  static std::string DefaultPatternPath();
  // Loads the pattern tiles (an 8-bit image 64 pixels wide, tiles stacked top to bottom).
  bool LoadPatterns(std::string_view path);
  // -1 = solid; 0…9 a tile, loading the default pattern file on first use. A tile that cannot
  // be had switches the pattern off and fails.
  bool SelectPattern(int index);
  int SelectedPattern() const { return m_pattern; }
  void SetPatternOrigin(int x, int y);
  int PatternOriginX() const { return m_originX; }
  int PatternOriginY() const { return m_originY; }

  void Span(int row, int x0, int x1);
  void TranslucentSpan(int row, int x0, int x1);
  void SoftSpan(int row, int x0, int x1, int coverage);
  void FillConvex(std::span<PixelPoint const> points);
  void OutlineConvex(std::span<PixelPoint const> points);
  void Disc(int cx, int cy, int radius);
  // part 0 = full disc, 1/2 = upper-left/right quarter, 3/4 = lower-left/right quarter.
  void AntialiasedDiscPart(int cxQuarter, int centreSubRow, int radiusQuarter, int part);

  void ResetAccumulator();
  void AntialiasedSpan(int subRow, int x0Quarter, int x1Quarter);
  void Flush();

  // Half-width with 8 fractional bits of the disc of `radius` at row offset `dy`.
  std::uint32_t DiscHalfWidth(int radius, int dy);

 private:
  std::uint16_t PatternPixel(int x, int row) const {
    return m_patternRows[((m_originY + row) & 63) * kPatternSide + (x & 63)];
  }
  void BuildDiscTables();
  // Fills the convex-span table; false when nothing lies on the surface.
  bool BuildConvexSpans(std::span<PixelPoint const> points, int & top, int & bottom);

  int m_pattern = -1;
  int m_originX = 0, m_originY = 0;
  CBitmapDraw m_patterns;
  int m_patternTiles = 0;
  bool m_patternLoadTried = false;
  std::uint16_t const * m_patternRows = nullptr;  // the selected tile

  std::vector<std::int16_t> m_convexLeft, m_convexRight;

  // One word per pixel of the pending row: bits 0–8 sum of blue, 9–18 sum of green, 19–27 sum
  // of red, 28–31 sub-sample count. Sixteen sub-samples wrap the count to 0, so the count of
  // sub-samples is also kept beside it: a fully covered black pixel's word is 0 as well.
  std::vector<std::uint32_t> m_accumulator;
  std::vector<std::uint8_t> m_samples;
  int m_accRow = -1;
  int m_accLeft = 0, m_accRight = -1;

  std::vector<std::uint16_t> m_discEntries;
  std::vector<std::uint32_t> m_discStart;  // index of radius r's first entry
};

}  // namespace draw
