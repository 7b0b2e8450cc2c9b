/*
 * Draws into a 16-bit 565 surface: plain, patterned, translucent and soft-ended spans, convex
 * polygons traced into per-row left/right tables, discs from a lazily built half-width table, and
 * anti-aliased spans gathered per pixel in an accumulator. Anti-aliased spans arrive sub-row by
 * sub-row; a span on a new pixel row flushes the row gathered before, and the last row is written
 * only by a final Flush. OutlineConvex saves and restores the pattern pointer around its
 * pen-coloured spans, so the caller's pattern selection survives it.
 */
#include "draw/scan_draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/home_directory.hpp"
#include "core/settings_store.hpp"
#include "draw/color.hpp"

namespace draw {
namespace {

// Convex edges step x in fixed point with 13 fraction bits, so kOne is one pixel and >>
// kFractionBits rounds down to whole pixels.
constexpr int kFractionBits = 13;  // edges step x in 1/8192 pixel
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
// Marks a convex-table row that no edge reached; ClampX keeps every computed end within ±32000, so
// no real x equals it.
constexpr std::int16_t kUnset = std::numeric_limits<std::int16_t>::min();
constexpr int kMaxSpanX = 32000;

// One sub-sample of colour c in the accumulator word.
constexpr std::uint32_t SampleWord(std::uint16_t c) {
  // Sixteen sub-samples fit each field: 16 × 31 = 496 fits the 9 blue and 9 red bits, and 16 × 63
  // = 1008 fits the 10 green bits.
  return Blue5(c) + (Green6(c) << 9) + (Red5(c) << 19) + (1u << 28);
}

std::int16_t ClampX(std::int64_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(x, -kMaxSpanX, kMaxSpanX));
}

}  // namespace

ScanDraw::ScanDraw() : DrawSurface("draw.scan") {}

bool ScanDraw::SetGeometry(int width, int height, void * data, int bitsPerPixel) {
  // Pending accumulator entries are cleared, not drawn, while their indices still match the
  // vectors; the vectors below only grow, refilled with zeros and kUnset when they do.
  ResetAccumulator();
  bool const ok = DrawSurface::SetGeometry(width, height, data, bitsPerPixel);
  if (m_accumulator.size() < static_cast<std::size_t>(Width())) {
    m_accumulator.assign(Width(), 0);
    m_samples.assign(Width(), 0);
  }
  if (m_convexLeft.size() < static_cast<std::size_t>(Height())) {
    m_convexLeft.assign(Height(), kUnset);
    m_convexRight.assign(Height(), kUnset);
  }
  return ok;
}

std::string ScanDraw::DefaultPatternPath() {
  core::SettingsStore store;
  return core::HomeDirectory() + "skin/" + store.GetTextOrDefault("cfgSkin") + "/pattern.dat";
}

bool ScanDraw::LoadPatterns(std::string_view path) {
  // Set even when loading fails, so SelectPattern tries the default file at most once.
  m_patternLoadTried = true;
  m_pattern = -1;
  m_patternRows = nullptr;
  m_patternTiles = 0;
  if (!m_patterns.LoadBmp(path, 16)) return false;
  if (m_patterns.Width() != kPatternSide || m_patterns.Height() < kPatternSide) return false;
  // Only whole 64-row tiles count, at most 10: a 64 × 200 image gives 3 tiles and leaves 8 rows
  // unused.
  m_patternTiles = std::min(kMaxPatterns, m_patterns.Height() / kPatternSide);
  return true;
}

bool ScanDraw::SelectPattern(int index) {
  // Cleared first, so every failing path leaves solid drawing.
  m_pattern = -1;
  m_patternRows = nullptr;
  if (index < 0) return true;
  if (!m_patternLoadTried) LoadPatterns(DefaultPatternPath());
  if (index >= m_patternTiles) return false;
  m_pattern = index;
  m_patternRows = m_patterns.Row16(index * kPatternSide);
  return true;
}

void ScanDraw::SetPatternOrigin(int x, int y) {
  // Wraps negative input too: x = −5 gives −5 % 64 = −5, then 59.
  m_originX = ((x % kPatternSide) + kPatternSide) % kPatternSide;
  m_originY = ((y % kPatternSide) + kPatternSide) % kPatternSide;
}

void ScanDraw::Span(int row, int x0, int x1) {
  if (!HasPixels() || BitsPerPixel() != 16 || row < 0 || row >= Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width() - 1);
  if (x0 > x1) return;
  std::uint16_t * out = Row16(row);
  if (m_patternRows == nullptr) {
    std::fill(out + x0, out + x1 + 1, m_pen565);
    return;
  }
  for (int x = x0; x <= x1; ++x) out[x] = PatternPixel(x, row);
}

void ScanDraw::TranslucentSpan(int row, int x0, int x1) {
  if (!HasPixels() || BitsPerPixel() != 16 || row < 0 || row >= Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width() - 1);
  unsigned const a = m_penAlpha;
  std::uint16_t * out = Row16(row);
  // Neighbouring pixels are often equal: a repeated input reuses the previous result.
  std::uint32_t lastIn = 0x10000;
  std::uint16_t lastOut = 0;
  for (int x = x0; x <= x1; ++x) {
    std::uint16_t const p = out[x];
    if (p != lastIn) {
      // The 5- and 6-bit channels are scaled to 8 bits (<< 3, << 2), weighted by the pen alpha and
      // added to the pen's term, then divided by 256.
      std::uint32_t const r = (m_penRedTerm + (Red5(p) << 3) * a) / 256;
      std::uint32_t const g = (m_penGreenTerm + (Green6(p) << 2) * a) / 256;
      std::uint32_t const b = (m_penBlueTerm + (Blue5(p) << 3) * a) / 256;
      lastIn = p;
      lastOut = Rgb565(r << 16 | g << 8 | b);
    }
    out[x] = lastOut;
  }
}

void ScanDraw::SoftSpan(int row, int x0, int x1, int coverage) {
  if (!HasPixels() || BitsPerPixel() != 16 || row < 0 || row >= Height() || x0 > x1) return;
  if (x1 < 0 || x0 >= Width()) return;
  // Coverage 0 … 255 becomes a weight 0 … 63 out of 64 for the end pixels; the pixels between get
  // the solid pen, never the pattern.
  unsigned const c = static_cast<unsigned>(std::clamp(coverage, 0, 255)) / 4;
  std::uint16_t * out = Row16(row);
  bool const leftEnd = x0 >= 0;  // ends that were clipped away are not blended
  bool const rightEnd = x1 < Width();
  int const innerFirst = leftEnd ? x0 + 1 : 0;
  int const innerLast = rightEnd ? x1 - 1 : Width() - 1;
  if (innerFirst <= innerLast) std::fill(out + innerFirst, out + innerLast + 1, m_pen565);
  if (leftEnd) out[x0] = Mix565(m_pen565, out[x0], c, 64);
  if (rightEnd && x1 != x0) out[x1] = Mix565(m_pen565, out[x1], c, 64);
}

bool ScanDraw::BuildConvexSpans(std::span<PixelPoint const> points, int & top, int & bottom) {
  if (!HasPixels() || BitsPerPixel() != 16 || points.size() < 3) return false;
  auto const [lo, hi] = std::minmax_element(
      points.begin(), points.end(), [](auto const & a, auto const & b) { return a.y < b.y; });
  top = std::max(lo->y, 0);
  bottom = std::min(hi->y, Height() - 1);
  if (top > bottom) return false;
  // Only rows top … bottom, the polygon's extent clipped to the surface, are reset and used.
  std::fill(m_convexLeft.begin() + top, m_convexLeft.begin() + bottom + 1, kUnset);
  std::fill(m_convexRight.begin() + top, m_convexRight.begin() + bottom + 1, kUnset);
  for (std::size_t i = 0; i < points.size(); ++i) {
    PixelPoint const a = points[i];
    PixelPoint const b = points[(i + 1) % points.size()];
    if (a.y == b.y) continue;
    // Downward edges write the right table and upward ones the left; the pass after the loop
    // orders each row, so either winding works.
    bool const down = b.y > a.y;
    // Example: a = (0, 0), b = (10, 4) gives slope 20480 and start 4096; row 2 yields (4096 +
    // 40960) >> 13 = 5. Rows stay between the edge's ends, so slope × (row − a.y) stays within
    // about |b.x − a.x| × 8192.
    std::int64_t const slope = (std::int64_t{b.x} - a.x) * kOne / (std::int64_t{b.y} - a.y);
    std::int64_t const start = std::int64_t{a.x} * kOne + (down ? kOne / 2 : 0);
    // Only the rows on the surface are computed, so far edges cost nothing.
    int const first = std::max(std::min(a.y, b.y), top);
    int const last = std::min(std::max(a.y, b.y), bottom);
    auto & slot = down ? m_convexRight : m_convexLeft;
    for (int row = first; row <= last; ++row)
      slot[row] = ClampX((start + slope * (std::int64_t{row} - a.y)) >> kFractionBits);
  }
  // Either winding: the smaller x is the left end.
  for (int row = top; row <= bottom; ++row) {
    std::int16_t l = m_convexLeft[row];
    std::int16_t r = m_convexRight[row];
    // A row reached by one table only gets a one-ended span; a row reached by neither stays
    // kUnset, as when every point lies on one row, and both callers skip it.
    if (l == kUnset) l = r;
    if (r == kUnset) r = l;
    m_convexLeft[row] = std::min(l, r);
    m_convexRight[row] = std::max(l, r);
  }
  return true;
}

void ScanDraw::FillConvex(std::span<PixelPoint const> points) {
  int top = 0;
  int bottom = 0;
  if (!BuildConvexSpans(points, top, bottom)) return;
  for (int row = top; row <= bottom; ++row)
    if (m_convexLeft[row] != kUnset) Span(row, m_convexLeft[row], m_convexRight[row]);
}

// A one-pixel border around what FillConvex covers: on each row the pixels outside the row's
// span that touch the spans of the rows above, below or beside it, so the ring is connected.
void ScanDraw::OutlineConvex(std::span<PixelPoint const> points) {
  int top = 0;
  int bottom = 0;
  if (!BuildConvexSpans(points, top, bottom)) return;
  auto const valid = [&](int row) {
    return row >= top && row <= bottom && m_convexLeft[row] != kUnset;
  };
  std::uint16_t const pen = m_pen565;
  std::uint16_t const * const pattern = m_patternRows;
  m_patternRows = nullptr;  // the border is drawn in the pen colour
  // The rows just above and below the polygon are visited too; Span drops them when they lie off
  // the surface.
  for (int row = top - 1; row <= bottom + 1; ++row) {
    int lmin = std::numeric_limits<int>::max();
    int rmax = std::numeric_limits<int>::min();
    for (int r = row - 1; r <= row + 1; ++r) {
      if (!valid(r)) continue;
      lmin = std::min<int>(lmin, m_convexLeft[r]);
      rmax = std::max<int>(rmax, m_convexRight[r]);
    }
    if (lmin > rmax) continue;
    // Example: spans [5, 10], [3, 12], [6, 9] on three rows give the middle row a window of 3 …
    // 12, so only pixels 2 and 13 are drawn; the top row gets 2 … 4 and 11 … 13.
    if (valid(row)) {
      Span(row, lmin - 1, m_convexLeft[row] - 1);
      Span(row, m_convexRight[row] + 1, rmax + 1);
    } else {
      Span(row, lmin - 1, rmax + 1);
    }
  }
  m_pen565 = pen;
  m_patternRows = pattern;
}

void ScanDraw::BuildDiscTables() {
  // Radius r owns 2r + 1 entries for dy = −r … r, 58080 entries in all; start slots 0 and 241 are
  // unused.
  m_discStart.assign(kMaxDiscRadius + 2, 0);
  std::uint32_t total = 0;
  for (int r = 1; r <= kMaxDiscRadius; ++r) {
    m_discStart[r] = total;
    total += 2 * r + 1;
  }
  m_discEntries.assign(total, 0);
  // Each entry is sqrt(r² − dy²) × 255, at most 240 × 255 = 61200, within 16 bits; r = 5, dy = 3
  // gives 1020.
  for (int r = 1; r <= kMaxDiscRadius; ++r)
    for (int y = -r; y <= r; ++y)
      m_discEntries[m_discStart[r] + y + r] =
          static_cast<std::uint16_t>(std::sqrt(double(r) * r - double(y) * y) * 255);
}

std::uint32_t ScanDraw::DiscHalfWidth(int radius, int dy) {
  if (radius < 1 || radius > kMaxDiscRadius || dy < -radius || dy > radius) return 0;
  // Built on the first lookup; an out-of-range radius or offset returns 0.
  if (m_discEntries.empty()) BuildDiscTables();
  return m_discEntries[m_discStart[radius] + dy + radius];
}

void ScanDraw::Disc(int cx, int cy, int radius) {
  if (radius < 1 || radius > kMaxDiscRadius) return;
  for (int row = cy - radius; row <= cy + radius - 1; ++row) {
    std::uint32_t const e = DiscHalfWidth(radius, row - cy);
    // The high bits give the whole half-width and the low 8 bits the end coverage: 1020 draws cx −
    // 3 … cx + 3 with end coverage 252.
    int const w = static_cast<int>(e >> 8);
    SoftSpan(row, cx - w, cx + w, static_cast<int>(e & 255));
  }
}

void ScanDraw::AntialiasedDiscPart(int cx, int cs, int radius, int part) {
  if (radius < 1 || radius > kMaxDiscRadius || part < 0 || part > 4) return;
  // Discards any pending row, and Flush at the end writes the part's last row.
  ResetAccumulator();
  // Lower quarters start one sub-row below the centre and upper ones end on it, and left parts end
  // at cx − 1 while right parts start at cx + 1, so paired parts never overlap.
  int const first = part == 3 || part == 4 ? cs + 1 : cs - radius;
  int const last = part == 1 || part == 2 ? cs : cs + radius;
  for (int s = first; s <= last; ++s) {
    int const w = static_cast<int>(DiscHalfWidth(radius, s - cs) >> 8);
    if (part == 0)
      AntialiasedSpan(s, cx - w, cx + w);
    else if (part == 1 || part == 3)
      AntialiasedSpan(s, cx - w, cx - 1);
    else
      AntialiasedSpan(s, cx + 1, cx + w);
  }
  Flush();
}

void ScanDraw::ResetAccumulator() {
  // Only the range touched since the last reset is cleared, so the cost follows the width drawn;
  // an empty range (right < left) clears nothing.
  for (int x = m_accLeft; x <= m_accRight; ++x) {
    m_accumulator[x] = 0;
    m_samples[x] = 0;
  }
  m_accRow = -1;
  m_accLeft = 0;
  m_accRight = -1;
}

void ScanDraw::AntialiasedSpan(int s, int x0, int x1) {
  if (!HasPixels() || BitsPerPixel() != 16 || Width() == 0 || x0 > x1) return;
  if (s < 0 || s / 4 >= Height()) return;
  int const maxX = 4 * Width() - 4;
  if (x1 < 0 || x0 > maxX) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, maxX);
  int const row = s / 4;
  if (row != m_accRow) {  // a new pixel row: the gathered one is complete
    Flush();
    m_accRow = row;
  }
  // Both ends are inclusive quarter positions: x0 = 5, x1 = 14 gives pixel 1 three sub-samples,
  // pixel 2 four and pixel 3 three.
  int const left = x0 / 4, l = x0 % 4;
  int const right = x1 / 4, r = x1 % 4;
  if (m_accRight < m_accLeft) {  // first span of the row
    m_accLeft = left;
    m_accRight = right;
  } else {
    m_accLeft = std::min(m_accLeft, left);
    m_accRight = std::max(m_accRight, right);
  }
  auto const add = [&](int x, unsigned n) {
    std::uint16_t const c = m_patternRows ? PatternPixel(x, row) : m_pen565;
    m_accumulator[x] += n * SampleWord(c);
    m_samples[x] = static_cast<std::uint8_t>(m_samples[x] + n);
  };
  if (left == right) {
    add(left, r - l + 1);
    return;
  }
  add(left, 4 - l);
  if (m_patternRows == nullptr) {
    std::uint32_t const four = 4 * SampleWord(m_pen565);
    for (int x = left + 1; x < right; ++x) {
      m_accumulator[x] += four;
      m_samples[x] = static_cast<std::uint8_t>(m_samples[x] + 4);
    }
  } else {
    for (int x = left + 1; x < right; ++x) add(x, 4);
  }
  add(right, r + 1);
}

void ScanDraw::Flush() {
  // A row off the surface writes nothing, but the accumulator is reset in every case.
  if (m_accRow >= 0 && m_accRow < Height() && HasPixels()) {
    std::uint16_t * out = Row16(m_accRow);
    for (int x = m_accLeft; x <= m_accRight; ++x) {
      unsigned const samples = m_samples[x];
      if (samples == 0) continue;
      std::uint32_t word = m_accumulator[x];
      if (samples < 16) {  // partly covered: the rest comes from the pixel underneath
        unsigned const k = 16 - samples;
        std::uint16_t const p = out[x];
        word += Blue5(p) * k + ((Green6(p) * k) << 9) + ((Red5(p) * k) << 19);
      }
      // Each shift divides a channel's sum of 16 sub-samples by 16: 8 sub-samples of red 31 over a
      // black pixel sum to 248, giving red 15.
      out[x] = Pack565((word >> 23) & 0x1F, (word >> 13) & 0x3F, (word >> 4) & 0x1F);
    }
  }
  ResetAccumulator();
}

}  // namespace draw
