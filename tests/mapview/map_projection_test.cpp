/*
 * Checks the map projection against fixed numbers: the default view and its fixed-point
 * multiplier, zoom steps and limits, scale levels, rotation about the centre, the inverse
 * transform, panning, fitting, and points anywhere in the 32-bit range. The screen rectangle and
 * the cell-selection rectangle built around it are compared with metre-based margins. The last
 * test writes three single-cell tiles to a temporary device, opens them as a grid database and
 * checks which tiles the widened rectangle lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "mapdb/latitude_band_table.hpp"
#include "mapview/map_projection.hpp"

namespace {

using mapview::MapPoint;
using mapview::MapProjection;
using mapview::SubPixel;

TEST(MapProjection, DefaultViewUnitsPerPixel) {
  MapProjection p;
  EXPECT_EQ(p.Centre(), (MapPoint{0x0130CCCC, 0x02F80000}));
  EXPECT_DOUBLE_EQ(p.Kx() * 4, 56.0);
  EXPECT_NEAR(p.Ky() * 4, 56 * 0.674781, 0.01);
  // 4 sub-pixels per 56 units is 1/14, held as a 32.32 fixed-point multiplier.
  EXPECT_EQ(p.Mx(), static_cast<std::int64_t>(4294967296.0 / 14.0));
  EXPECT_EQ(p.ScaleLevel(), 0);
  // One screen pixel east is 4 sub-pixels right; 56 units. The fixed-point multiplier is
  // truncated, so exact multiples land just short: 560 units give 39, 561 give 40.
  MapPoint const c = p.Centre();
  EXPECT_EQ(p.ToScreen({c.x + 560, c.y}), (SubPixel{480 + 39, 640}));
  EXPECT_EQ(p.ToScreen({c.x + 561, c.y}), (SubPixel{480 + 40, 640}));
  // -561 / 14 is -40.07, which floors to -41.
  EXPECT_EQ(p.ToScreen({c.x - 561, c.y}), (SubPixel{480 - 41, 640}));  // bits 32..63: floor
  p.SetSupersampling(true);
  // Supersampling doubles the sub-pixels per pixel: the centre moves to (960, 1280) and 561 units
  // now give 80.
  EXPECT_EQ(p.ToScreen({c.x + 561, c.y}), (SubPixel{960 + 80, 1280}));
  EXPECT_EQ(p.BufferWidthSub(), 8 * 240);
}

TEST(MapProjection, ZoomStepsAndLimits) {
  struct Case {
    double from;
    bool in;
    double first, second;
  } const cases[] = {
      {6, true, 4, 4},           {5, true, 5, 5},          {56, true, 37, 24},
      {8000, false, 12000, 12000}, {8192, false, 8192, 8192}, {56, false, 84, 126},
  };
  // The 56 cases trace a factor of 1.5: 56 / 1.5 = 37.3 is kept as 37 and 37 / 1.5 = 24.7 as 24,
  // while 56 * 1.5 = 84 and 84 * 1.5 = 126; the other cases show the steps held at their limits.
  for (auto const & c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
    MapProjection p;
    p.SetScale(c.from);
    c.in ? p.ZoomIn() : p.ZoomOut();
    EXPECT_EQ(p.Scale(), c.first);
    c.in ? p.ZoomIn() : p.ZoomOut();
    EXPECT_EQ(p.Scale(), c.second);
  }
  MapProjection p;
  // A scale below 4 is raised to 4.
  p.SetScale(1.5);
  EXPECT_EQ(p.Scale(), 4.0);
}

TEST(MapProjection, ScaleLevels) {
  struct Case {
    double scale;
    int level;
  } const cases[] = {{4, 0},   {64, 0},    {64.5, 0},  {65, 1},       {128, 1},
                     {129, 2}, {256, 2},   {257, 3},   {600000, 14},  {1e12, 14}};
  // The expected levels step at powers of two above 64 (65 to 128 is level 1, 129 to 256 level 2)
  // and stop at 14.
  for (auto const & c : cases) {
    SCOPED_TRACE(c.scale);
    MapProjection p;
    p.SetScale(c.scale);
    EXPECT_EQ(p.ScaleLevel(), c.level);
  }
}

TEST(MapProjection, CentreStaysAtTheCentreAndRotationTurnsClockwise) {
  for (bool super : {false, true})
    for (int r : {0, 1, 450, 900, 1800, 2700, 3599, 3600, -900}) {
      SCOPED_TRACE(testing::Message() << "rotation " << r << " super " << super);
      MapProjection p;
      p.SetSupersampling(super);
      p.SetRotation(r, true);
      SubPixel const mid{p.BufferWidthSub() / 2, p.BufferHeightSub() / 2};
      EXPECT_EQ(p.ToScreen(p.Centre()), mid);
      EXPECT_EQ(p.ToMap(mid), p.Centre());
    }
  MapProjection p;
  p.SetRotation(900, true);
  MapPoint const c = p.Centre();
  // At 90 degrees, 5601 units east give 5601 / 14 = 400 sub-pixels downwards.
  SubPixel const east = p.ToScreen({c.x + 5601, c.y});
  EXPECT_EQ(east.x, 480);
  EXPECT_EQ(east.y, 640 + 400);  // below the centre
  SubPixel const north = p.ToScreen({c.x, c.y + 5000});
  EXPECT_GT(north.x, 480);  // north turns to the right
  EXPECT_EQ(north.y, 640);
}

// Screen -> map -> screen lands within a sub-pixel or two, for any rotation.
TEST(MapProjection, InverseUndoesTheForwardTransform) {
  for (int r : {-1, 0, 123, 900, 2001})
    for (double scale : {4.0, 56.0, 5000.0}) {
      MapProjection p;
      p.SetView(MapPoint{-0x00800000, -0x01000000}, scale);
      // A negative r leaves the view unrotated.
      if (r >= 0) p.SetRotation(r, true);
      for (SubPixel s : {SubPixel{0, 0}, SubPixel{960, 1280}, SubPixel{17, 1003}, SubPixel{-400, 99}}) {
        SubPixel const back = p.ToScreen(p.ToMap(s));
        EXPECT_NEAR(back.x, s.x, 3) << r << " " << scale;
        EXPECT_NEAR(back.y, s.y, 3) << r << " " << scale;
      }
    }
}

TEST(MapProjection, ScreenRectangleAndMetresPerPixel) {
  MapProjection p;
  MapPoint const c = p.Centre();
  auto const r = p.ScreenRect();
  // Half of the 240-pixel width at 56 units a pixel; the vertical half-extent is scaled by
  // CentreCos.
  EXPECT_EQ(r.minX, c.x - 120 * 56);
  EXPECT_EQ(r.maxX, c.x + 120 * 56);
  EXPECT_NEAR(r.maxY, c.y + 160 * 56 * p.CentreCos(), 1);
  EXPECT_NEAR(r.minY, c.y - 160 * 56 * p.CentreCos(), 1);
  // 56 units of longitude at about 47.49 degrees north.
  double const expected = 56 * 111194.93 / 1048576 * std::cos(r.minY / 1048576.0 * M_PI / 180);
  EXPECT_NEAR(p.MetresPerPixel(), expected, expected * 1e-4);
  EXPECT_EQ(mapview::GreatCircleMetres(c, c), 0.0);
}

TEST(MapProjection, PanMoveAndFit) {
  MapProjection p;
  MapPoint const c = p.Centre();
  p.PanByPixels(10, -5);  // the picture moves right and up: the view goes west and south
  EXPECT_EQ(p.Centre().x, c.x - 560);
  EXPECT_NEAR(p.Centre().y, c.y - 5 * 56 * p.CentreCos(), 1);

  MapProjection m;
  // 50 percent of the width is 120 pixels, or 120 * 56 units.
  m.MoveByPercent(50, 0);
  EXPECT_EQ(m.Centre().x, c.x + 120 * 56);
  EXPECT_EQ(m.Centre().y, c.y);

  // 0.1 degree along the equator: 11119.5 m over 240 pixels, 436 units a pixel, times 4.
  MapProjection f;
  f.Fit({104858, 0}, {0, 0});
  EXPECT_EQ(f.Centre(), (MapPoint{52429, 0}));
  EXPECT_EQ(f.Scale(), 1744.0);
}

TEST(MapProjection, CellSelectionRectangleHasTheTwoKilometreMargin) {
  MapProjection p;
  auto const screen = p.ScreenRect();
  auto const cells = p.CellSelectionRect();
  auto const & bands = mapdb::LatitudeBandTable::Instance();
  // 2000 m * 1048576 / 111194.93 is about 18860 units of latitude on each side.
  EXPECT_EQ(screen.minY - cells.minY, 18860);
  EXPECT_EQ(cells.maxY - screen.maxY, 18860);
  auto const lon = static_cast<std::int32_t>(2000.0 * bands.UnitsPerMetre(screen.minY));
  // Shifting by 17 bits picks a band of 0x20000 units, an eighth of a degree, and +0.5 takes the
  // middle of that band.
  double const southBand = ((screen.minY >> 17) + 0.5) / 8 * M_PI / 180;
  EXPECT_NEAR(lon, 2000 * 1048576 / (111194.93 * std::cos(southBand)), 1);
  EXPECT_EQ(screen.minX - cells.minX, lon);
  EXPECT_EQ(cells.maxX - screen.maxX, lon);

  // Rotated by 45 degrees the screen's corners reach further out than the upright rectangle.
  p.SetRotation(450, true);
  auto const turned = p.CellSelectionRect();
  EXPECT_LT(turned.minX, cells.minX);
  EXPECT_GT(turned.maxY, cells.maxY);
}

// Points anywhere in the 32-bit range project without undefined arithmetic (the sanitizer
// watches) and far points land far outside the buffer.
TEST(MapProjection, ExtremePointsStayDefined) {
  MapProjection p;
  p.SetSupersampling(true);
  p.SetScale(4);
  for (bool rotated : {false, true}) {
    p.SetRotation(1234, rotated);
    // These calls run only so that the sanitizer sees the arithmetic; their results are discarded.
    for (MapPoint q : {MapPoint{INT32_MIN, INT32_MIN}, MapPoint{INT32_MAX, INT32_MAX},
                       MapPoint{INT32_MAX, INT32_MIN}}) {
      (void)p.ToScreen(q);
      (void)p.ToMap({INT32_MAX, INT32_MIN});
    }
    p.PanByPixels(INT32_MAX, INT32_MIN);
    p.MoveByPercent(INT32_MAX, INT32_MIN);
  }
  // 0x01000000 units east of the default centre lie far past the buffer's right edge.
  SubPixel const far = MapProjection{}.ToScreen({0x0130CCCC + 0x01000000, 0x02F80000});
  EXPECT_GT(far.x, 32000);
  // The clamp holds sub-pixels at 32000, and the 2-bit shift turns that into 8000 pixels.
  EXPECT_EQ(mapview::SubPixelToPixel(mapview::ClampSubPixel(far.x)), 8000);
  EXPECT_EQ(mapview::SubPixelToPixel(mapview::ClampSubPixel(-far.x)), -8000);
  EXPECT_EQ(mapview::SubPixelToPixel(-1), -1);  // arithmetic shift, not truncation
  EXPECT_EQ(mapview::SubPixelToPixel(7), 1);
}

}  // namespace

#include "mapdb/cell_key.hpp"
#include "mapdb/grid_database.hpp"
#include "mapdb/map_writer.hpp"
#include "platform/device_fs.hpp"
#include "support/temp_device.hpp"

namespace {

// The view sits just south of a fine-tile boundary: the screen stays in its own tile, the
// 2000 m margin reaches into the tile north of it, and a tile further north is never listed.
TEST(MapProjection, SelectsTheCellsOfTheWidenedRectangle) {
  testing_support::TempDevice device;
  MapProjection p;
  int const row = mapdb::FineLatitudeIndex(p.Centre().y);
  // The northern edge of the centre's fine tile, in map units.
  std::int32_t const boundary = (row + 1) * 0x20000 - mapdb::kMaxLatitude;
  std::int32_t const halfHeight = p.Centre().y - p.ScreenRect().minY;
  // The top of the screen sits 9000 units below the boundary, less than the 18860-unit margin, so
  // only the selection rectangle crosses it.
  p.SetView(MapPoint{p.Centre().x, boundary - halfHeight - 9000});
  ASSERT_LT(p.ScreenRect().maxY, boundary);
  ASSERT_GT(p.CellSelectionRect().maxY, boundary);

  int const column = mapdb::FineLongitudeIndex(p.Centre().x);
  mapdb::MultiFileData multi;
  // Rows row, row + 1 and row + 2; row + 2 begins 0x20000 units past the boundary, far beyond the
  // margin.
  for (int dy : {0, 1, 2}) {
    mapdb::CellData cell;
    MapPoint const centre = mapdb::FineTileCenter(row + dy, column);
    cell.centerX = centre.x;
    cell.centerY = centre.y;
    mapdb::MultiCellData entry{2, row + dy, column, {}};
    std::string error;
    ASSERT_TRUE(mapdb::EncodeCell(cell, entry.cell, error)) << error;
    multi.cells.push_back(std::move(entry));
  }
  std::string error;
  ASSERT_TRUE(platform::Device().CreateDirectories("\\Quilmar K7\\VSDB"));
  ASSERT_EQ(mapdb::WriteMultiFile("\\Quilmar K7\\VSDB\\test.multi", multi, error), 0) << error;

  mapdb::GridDatabase db;
  ASSERT_TRUE(db.OpenDirectory("\\Quilmar K7\\VSDB\\"));
  // SelectCells fills the database's collection, which the loop below drains key by key.
  p.SelectCells(db);
  std::set<int> rows;
  while (auto const listed = db.Collection().Next()) rows.insert(mapdb::KeyFineLatitude(listed->key));
  EXPECT_EQ(rows, (std::set<int>{row, row + 1}));
}

}  // namespace
