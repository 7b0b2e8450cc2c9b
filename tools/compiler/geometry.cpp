/*
 * Works on integer map coordinates. It measures distances in metres from unit differences scaled
 * by the cosine of latitude, finds a point's detailed and overview tile, and cuts lines at the
 * 1/8-degree tile borders. InsertBorderCrossings produces the cut points, and PieceTile names the
 * tile of the piece between two consecutive ones. ClipRing and ClipLine trim polygons and
 * polylines to a rectangle, Simplify thins lines by a tolerance, and RingArea and Bounds give
 * signed area and extent.
 */
#include "tools/compiler/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace compiler {
namespace {

constexpr double kMetresPerUnit = 0.10604374565559267;
constexpr std::int64_t kFine = 1 << kFineShift;

// Converts latitude y from units to radians and returns its cosine, the factor by which a unit of
// longitude is shorter than a unit of latitude there.
double CosLatitude(std::int32_t y) {
  return std::cos(static_cast<double>(y) / kUnitsPerDegree * std::numbers::pi / 180.0);
}

// Rounds v to the nearest multiple of kBorderSnap, which is the grid the corner-merge test
// compares against.
std::int32_t SnapToGrid(double v) {
  return static_cast<std::int32_t>(std::llround(v / kBorderSnap) * kBorderSnap);
}

// Borders (in units) strictly after `from` up to and including `to` on an axis whose borders
// lie at multiples of 1/8 degree counted from `origin`.
template <class Fn>
void ForEachBorder(std::int32_t from, std::int32_t to, std::int32_t origin, Fn && fn) {
  // No movement on this axis means no crossings, which also keeps callers from dividing by a zero
  // delta.
  if (from == to) return;
  std::int64_t const lo = std::min(from, to) - static_cast<std::int64_t>(origin);
  std::int64_t const hi = std::max(from, to) - static_cast<std::int64_t>(origin);
  // Borders in (lo, hi] in both directions: a point lying on a border belongs to the tile east
  // (north) of it, so the path is cut there when it leaves that tile westwards or reaches it.
  if (lo < 0) return;  // outside the valid range; callers filter such points
  // lo is non-negative here, so integer division floors: first is the first border strictly above
  // lo and last is the last border at or below hi. Example: lo = kFine + 5 and hi = 3 * kFine
  // report the borders at 2 * kFine and 3 * kFine.
  std::int64_t const first = lo / kFine + 1;
  std::int64_t const last = hi / kFine;
  for (std::int64_t k = first; k <= last; ++k) fn(static_cast<std::int32_t>(k * kFine + origin));
}

// Distance from p to the segment a-b, not to its infinite line, because t is clamped to the
// segment. A zero-length segment falls back to the distance to a.
double PerpendicularDistance(MapPoint p, MapPoint a, MapPoint b) {
  double const dx = b.x - a.x;
  double const dy = b.y - a.y;
  double const len2 = dx * dx + dy * dy;
  if (len2 == 0) return std::hypot(p.x - a.x, p.y - a.y);
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

MapPoint TileId::Centre() const {
  // half is Span() times kFine / 2, written as a shift so it stays an integer. Adding it to the
  // south-west corner gives the centre.
  std::int32_t const half = Span() * (1 << (kFineShift - 1));
  return MapPoint{West() + half, South() + half};
}

TileId DetailedTileOf(MapPoint p) {
  // Clamping maps points outside the grid to the nearest edge tile instead of an invalid row or
  // column.
  return TileId{kLevelDetailed, std::clamp(FineRow(p.y), 0, kFineRows - 1),
                std::clamp(FineColumn(p.x), 0, kFineColumns - 1)};
}

TileId OverviewTileOf(MapPoint p) {
  TileId t = DetailedTileOf(p);
  // Clearing the low three bits rounds row and column down to a multiple of 8, so each overview
  // tile covers 8 by 8 detailed tiles; for example, row 13 becomes 8.
  return TileId{kLevelOverview, t.row & ~7, t.column & ~7};
}

// Finds the largest single-axis offset of any node, road, area or point coordinate from the tile
// centre. It then doubles step until that offset divided by step fits in 32767, the signed 16-bit
// limit. Example: an offset of 100000 gives step 4, because 50000 still exceeds the limit and
// 25000 fits.
int CellModel::Step() const {
  MapPoint const c = tile.Centre();
  std::int64_t maxOffset = 0;
  auto see = [&](MapPoint p) {
    maxOffset = std::max({maxOffset, std::abs(static_cast<std::int64_t>(p.x) - c.x),
                          std::abs(static_cast<std::int64_t>(p.y) - c.y)});
  };
  for (auto const & n : nodes) see(n);
  for (auto const & r : roads)
    for (auto const & s : r.shape)
      for (auto const & p : s) see(p);
  for (auto const & a : areas)
    for (auto const & p : a.points) see(p);
  for (auto const & p : points) see(p.position);
  int step = 1;
  while (maxOffset / step > 32767) step *= 2;
  return step;
}

double DistanceM(MapPoint a, MapPoint b) {
  // The latitudes are summed in 64 bits so two large int32 values cannot overflow.
  double const c = CosLatitude(static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y) / 2));
  double const dx = (static_cast<double>(b.x) - a.x) * c;
  double const dy = static_cast<double>(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy) * kMetresPerUnit;
}

double LengthM(std::vector<MapPoint> const & line) {
  double sum = 0;
  for (std::size_t i = 1; i < line.size(); ++i) sum += DistanceM(line[i - 1], line[i]);
  return sum;
}

// For each segment, emits its border hits in order along the segment and then its end vertex.
// Crossings carry the index of the segment's start vertex, and original vertices carry their own
// index. The first vertex is emitted once, as a non-crossing.
std::vector<CutPoint> InsertBorderCrossings(std::vector<MapPoint> const & line) {
  std::vector<CutPoint> out;
  if (line.empty()) return out;
  out.push_back(CutPoint{line[0], false, 0});
  for (std::size_t i = 1; i < line.size(); ++i) {
    MapPoint const a = line[i - 1];
    MapPoint const b = line[i];
    struct Hit {
      double t;
      MapPoint p;
    };
    std::vector<Hit> hits;
    double const dx = static_cast<double>(b.x) - a.x;
    double const dy = static_cast<double>(b.y) - a.y;
    // Longitude borders are counted from -kMaxLongitude and latitude borders from -kMaxLatitude.
    // Each hit's other coordinate is interpolated and snapped to kBorderSnap.
    ForEachBorder(a.x, b.x, -kMaxLongitude, [&](std::int32_t x) {
      double const t = (x - static_cast<double>(a.x)) / dx;
      hits.push_back(Hit{t, MapPoint{x, SnapToGrid(a.y + t * dy)}});
    });
    ForEachBorder(a.y, b.y, -kMaxLatitude, [&](std::int32_t y) {
      double const t = (y - static_cast<double>(a.y)) / dy;
      hits.push_back(Hit{t, MapPoint{SnapToGrid(a.x + t * dx), y}});
    });
    std::sort(hits.begin(), hits.end(), [](Hit const & l, Hit const & r) { return l.t < r.t; });
    for (auto const & h : hits) {
      // A corner crossing is found on both axes: the exact corner serves both.
      if (out.back().crossing && std::abs(out.back().position.x - h.p.x) <= kBorderSnap &&
          std::abs(out.back().position.y - h.p.y) <= kBorderSnap) {
        // Keeps whichever coordinates of the two hits lie exactly on a border, so the merged point
        // sits on both borders.
        MapPoint & prev = out.back().position;
        if ((h.p.x + kMaxLongitude) % kFine == 0) prev.x = h.p.x;
        if ((h.p.y + kMaxLatitude) % kFine == 0) prev.y = h.p.y;
        continue;
      }
      out.push_back(CutPoint{h.p, true, i - 1});
    }
    // When the end vertex already lies on a border, the crossing stands for it, so the vertex is
    // not emitted a second time.
    if (out.back().position == b && out.back().crossing) continue;  // the vertex is the crossing
    out.push_back(CutPoint{b, false, i});
  }
  return out;
}

TileId PieceTile(MapPoint a, MapPoint b) {
  // The midpoint of two consecutive cut points lies away from the borders at either end, so its
  // tile is unambiguous.
  MapPoint const mid{static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x) >> 1),
                     static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y) >> 1)};
  return DetailedTileOf(mid);
}

// Sutherland–Hodgman clipping of an implicitly closed ring against each side of r in turn, with
// intersections rounded to whole units. It returns early once a side removes every point.
std::vector<MapPoint> ClipRing(std::vector<MapPoint> const & ring, Rect const & r) {
  std::vector<MapPoint> poly = ring;
  auto clipEdge = [&](auto inside, auto intersect) {
    std::vector<MapPoint> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      MapPoint const cur = poly[i];
      // For index 0 the previous vertex is the last one, which closes the ring.
      MapPoint const prev = poly[(i + poly.size() - 1) % poly.size()];
      bool const ci = inside(cur);
      bool const pi = inside(prev);
      if (ci) {
        if (!pi) out.push_back(intersect(prev, cur));
        out.push_back(cur);
      } else if (pi) {
        out.push_back(intersect(prev, cur));
      }
    }
    poly = std::move(out);
  };
  auto atX = [](MapPoint a, MapPoint b, std::int32_t x) {
    double const t = (x - static_cast<double>(a.x)) / (static_cast<double>(b.x) - a.x);
    return MapPoint{x, static_cast<std::int32_t>(std::llround(a.y + t * (static_cast<double>(b.y) - a.y)))};
  };
  auto atY = [](MapPoint a, MapPoint b, std::int32_t y) {
    double const t = (y - static_cast<double>(a.y)) / (static_cast<double>(b.y) - a.y);
    return MapPoint{static_cast<std::int32_t>(std::llround(a.x + t * (static_cast<double>(b.x) - a.x))), y};
  };
  clipEdge([&](MapPoint p) { return p.x >= r.minX; }, [&](MapPoint a, MapPoint b) { return atX(a, b, r.minX); });
  if (poly.empty()) return poly;
  clipEdge([&](MapPoint p) { return p.x <= r.maxX; }, [&](MapPoint a, MapPoint b) { return atX(a, b, r.maxX); });
  if (poly.empty()) return poly;
  clipEdge([&](MapPoint p) { return p.y >= r.minY; }, [&](MapPoint a, MapPoint b) { return atY(a, b, r.minY); });
  if (poly.empty()) return poly;
  clipEdge([&](MapPoint p) { return p.y <= r.maxY; }, [&](MapPoint a, MapPoint b) { return atY(a, b, r.maxY); });
  // Rounding can repeat a point, so consecutive duplicates and a closing copy of the first point
  // are removed.
  poly.erase(std::unique(poly.begin(), poly.end()), poly.end());
  if (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
  return poly;
}

// Clips each segment with Liang–Barsky and chains the visible parts. A new piece starts whenever a
// segment's entry point does not continue the current piece, and a piece ends when a segment
// leaves r before its end (t1 < 1). Pieces with fewer than two points are dropped.
std::vector<std::vector<MapPoint>> ClipLine(std::vector<MapPoint> const & line, Rect const & r) {
  std::vector<std::vector<MapPoint>> pieces;
  std::vector<MapPoint> cur;
  auto flush = [&] {
    if (cur.size() >= 2) pieces.push_back(cur);
    cur.clear();
  };
  for (std::size_t i = 1; i < line.size(); ++i) {
    // Liang-Barsky on segment i-1 -> i.
    double const x0 = line[i - 1].x, y0 = line[i - 1].y;
    double const dx = line[i].x - x0, dy = line[i].y - y0;
    double t0 = 0, t1 = 1;
    bool visible = true;
    // p is the segment's movement toward one side of r and q the margin to that side. When p is 0
    // the segment is parallel to the side and is hidden only if it is already outside; otherwise
    // t0 or t1 tightens to the entry or exit parameter.
    auto test = [&](double p, double q) {
      if (p == 0) {
        if (q < 0) visible = false;
        return;
      }
      double const t = q / p;
      if (p < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    };
    test(-dx, x0 - r.minX);
    test(dx, r.maxX - x0);
    test(-dy, y0 - r.minY);
    test(dy, r.maxY - y0);
    if (!visible || t0 > t1) {
      flush();
      continue;
    }
    auto at = [&](double t) {
      return MapPoint{static_cast<std::int32_t>(std::llround(x0 + t * dx)),
                      static_cast<std::int32_t>(std::llround(y0 + t * dy))};
    };
    MapPoint const a = at(t0);
    MapPoint const b = at(t1);
    if (cur.empty() || cur.back() != a) {
      flush();
      cur.push_back(a);
    }
    if (b != cur.back()) cur.push_back(b);
    if (t1 < 1) flush();
  }
  flush();
  return pieces;
}

// Douglas–Peucker with an explicit stack instead of recursion. In each span, the farthest point is
// kept if it lies beyond tol, and both halves are then examined. Endpoints are always kept, and
// fewer than three points or a non-positive tol return the input unchanged.
std::vector<MapPoint> Simplify(std::vector<MapPoint> const & line, double tol) {
  if (line.size() < 3 || tol <= 0) return line;
  std::vector<bool> keep(line.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, line.size() - 1}};
  while (!stack.empty()) {
    auto const [first, last] = stack.back();
    stack.pop_back();
    double best = 0;
    std::size_t index = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
      double const d = PerpendicularDistance(line[i], line[first], line[last]);
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (best > tol) {
      keep[index] = true;
      stack.emplace_back(first, index);
      stack.emplace_back(index, last);
    }
  }
  std::vector<MapPoint> out;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (keep[i]) out.push_back(line[i]);
  return out;
}

// Shoelace formula over the implicitly closed ring; the result is positive for counter-clockwise
// order in x-y.
double RingArea(std::vector<MapPoint> const & ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    MapPoint const a = ring[i];
    MapPoint const b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return sum / 2;
}

// For an empty list the result is inverted, with each min above its max.
Rect Bounds(std::vector<MapPoint> const & points) {
  Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (auto const & p : points) {
    r.minX = std::min(r.minX, p.x);
    r.minY = std::min(r.minY, p.y);
    r.maxX = std::max(r.maxX, p.x);
    r.maxY = std::max(r.maxY, p.y);
  }
  return r;
}

}  // namespace compiler
