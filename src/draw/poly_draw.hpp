#pragma once
// CPolyDraw: filled polygons with anti-aliased edges, and polygon outlines. Edges are entered
// into a crossing table, one row per sub-row (a quarter pixel row), each row holding up to 20
// crossing x values in quarter pixels, sorted; pairs of crossings become anti-aliased spans of
// the scan drawer.

#include <cstdint>
#include <memory>
#include <span>

#include "draw/line_draw.hpp"
#include "draw/scan_draw.hpp"

namespace draw {

class CPolyDraw {
 public:
  static constexpr int kMaxCrossings = 20;
  static constexpr int kRowWords = kMaxCrossings + 1;  // count, then the crossings
  // Edge ends up to this many sub-rows outside the surface are entered unclipped.
  static constexpr int kEdgeSlack = 32;

  CPolyDraw();

  // Binds the 16-bit surface to the scan and line drawers and sizes the crossing table to
  // cover every sub-row of the surface (it only grows).
  bool SetBuffer(int width, int height, void * data, int bitsPerPixel);

  // Anti-aliased fill; `quarterPixels` false = pixel coordinates. False when nothing could be
  // drawn (fewer than 3 points, no table, wholly outside).
  bool FillPolygon(std::span<Point16 const> points, bool quarterPixels);
  // The closed outline with the line drawer (pixel coordinates).
  bool DrawOutline(std::span<Point16 const> points, bool dashed);
  // Pen of both drawers; the pattern is switched off.
  void SetColor(std::uint32_t rgb);
  // -1 (or 0) = solid, n = pattern tile n − 1.
  bool SelectPattern(int index);
  // The next polygon fixes the pattern origin again.
  void ResetPatternOrigin() { m_originFixed = false; }

  ScanDraw & Scan() { return m_scan; }
  LineDraw & Line() { return m_line; }
  // Crossings dropped because their row was full or outside the table (since SetBuffer).
  std::uint32_t DroppedCrossings() const { return m_dropped; }
  // The crossings of table row `row` of the last polygon (for tests and diagnostics).
  std::span<std::int16_t const> CrossingRow(int row) const;
  int TableBase() const { return m_base; }

 private:
  struct Edge {
    std::int64_t x0, y0, x1, y1;
  };
  // The edge after clipping far ends to sub-rows 0 … 4 × height; false when nothing is left.
  bool PrepareEdge(Edge & e) const;
  void EnterEdge(Edge const & e, int & previousDirection);
  void Insert(std::int64_t row, std::int16_t x);

  ScanDraw m_scan;
  LineDraw m_line;
  int m_width = 0, m_height = 0, m_bitsPerPixel = 0;
  std::unique_ptr<std::int16_t[]> m_crossings;
  int m_rows = 0;    // allocated table rows
  int m_base = 0;    // sub-row of table row 0 for the current polygon
  int m_lowRow = 0;  // table rows touched by the current polygon
  int m_highRow = -1;
  std::uint32_t m_dropped = 0;
  bool m_originFixed = false;
};

}  // namespace draw
