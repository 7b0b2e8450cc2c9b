#pragma once
// Plane geometry on `MapPoint`s for the compiler: tile border crossings, clipping to tiles,
// simplification and lengths.

#include <cstdint>
#include <vector>

#include "tools/compiler/cell_model.hpp"

namespace compiler {

// Length in metres between two points (plane distance scaled by the cosine of the latitude).
double DistanceM(MapPoint a, MapPoint b);
double LengthM(std::vector<MapPoint> const & line);

// A polyline point with a flag telling whether it is a border crossing inserted by
// `InsertBorderCrossings`.
struct CutPoint {
  MapPoint position;
  bool crossing = false;
  std::size_t source = 0;  // index of the input point it follows
};

// Inserts a point wherever the polyline crosses a 1/8-degree border. The crossing lies exactly
// on the border; its other coordinate is rounded to `kBorderSnap` units so that both cells store
// the same `MapPoint`.
std::vector<CutPoint> InsertBorderCrossings(std::vector<MapPoint> const & line);

// The detailed tile that holds the piece of polyline from `a` to `b` (both inside or on the
// borders of one tile).
TileId PieceTile(MapPoint a, MapPoint b);

struct Rect {
  std::int32_t minX, minY, maxX, maxY;
};

// Sutherland-Hodgman clipping of a closed ring to a rectangle (borders included).
std::vector<MapPoint> ClipRing(std::vector<MapPoint> const & ring, Rect const & r);
// The pieces of a polyline inside a rectangle.
std::vector<std::vector<MapPoint>> ClipLine(std::vector<MapPoint> const & line, Rect const & r);

// Douglas-Peucker simplification keeping the end points; tolerance in units.
std::vector<MapPoint> Simplify(std::vector<MapPoint> const & line, double toleranceUnits);

// Signed area in square units (counter-clockwise positive), and the bounding rectangle.
double RingArea(std::vector<MapPoint> const & ring);
Rect Bounds(std::vector<MapPoint> const & points);

}  // namespace compiler
