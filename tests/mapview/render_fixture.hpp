#pragma once
// A small generated map for the renderer tests: one detailed cell with areas, lines, roads of
// every style family (numbers, street names, one-way, a bridge), settlements, and the test
// fonts and fill patterns in the home directory. The fonts are the hand-made test fonts, so
// pictures do not depend on a font renderer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "draw/color.hpp"
#include "draw/font_fixture.hpp"
#include "draw/pattern_file.hpp"
#include "draw/vmf_writer.hpp"
#include "mapdb/cell_key.hpp"
#include "mapdb/map_writer.hpp"
#include "mapview/map_renderer.hpp"
#include "platform/file.hpp"
#include "support/temp_device.hpp"

namespace render_fixture {

// The fine tile of the test cell and its centre.
inline constexpr int kFineLat = (47 * 8 + 4) + 720;   // 47.5 N
inline constexpr int kFineLon = (19 * 8) + 1440;      // 19.0 E
inline mapdb::MapPoint CellCentre() { return mapdb::FineTileCenter(kFineLat, kFineLon); }
inline constexpr std::uint8_t kStep = 4;

// A map position at stored offset (x, y) from the cell centre.
inline mapdb::MapPoint At(int x, int y) {
  return {CellCentre().x + kStep * x, CellCentre().y + kStep * y};
}

struct MapContent {
  std::vector<mapdb::AreaData> areas;
  mapdb::RouteBlockData route;
  mapdb::PointBlockData points;
  mapdb::TextBlockData text;
};

inline std::uint16_t AddNode(mapdb::RouteBlockData & r, int x, int y) {
  r.nodes.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
  return static_cast<std::uint16_t>(r.nodes.size() - 1);
}

// A straight road through the given stored points.
inline mapdb::RoadData Road(mapdb::RouteBlockData & r, int roadClass, std::vector<std::pair<int, int>> pts,
                            std::uint16_t wordD = 0, int direction = 0) {
  mapdb::RoadData road;
  road.roadClass = roadClass;
  road.roadWordD = wordD;
  road.direction = direction;
  for (auto [x, y] : pts) road.nodes.push_back(AddNode(r, x, y));
  road.segments.resize(road.nodes.size() - 1);
  return road;
}

inline void Square(std::vector<mapdb::AreaData> & areas, int cls, int x0, int y0, int x1, int y1) {
  mapdb::AreaData a;
  a.featureClass = static_cast<std::uint16_t>(cls);
  a.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  areas.push_back(a);
}

inline void Polyline(std::vector<mapdb::AreaData> & areas, int cls, std::vector<mapdb::StoredPoint> pts) {
  mapdb::AreaData a;
  a.featureClass = static_cast<std::uint16_t>(cls);
  a.points = std::move(pts);
  areas.push_back(a);
}

// The standard content (the view is 240 x 160 pixels at scale 16: a pixel is 4 stored units
// across and 2.7 down, so x -480..480 and y -216..216 are on the screen).
inline MapContent StandardContent() {
  MapContent m;
  m.text.languages = {67, 255, 255, 255, 255, 255, 255, 255};
  m.text.tables[0] = {{"", 0, 0, 0}, {"", 0, 0, 0}, {"Agqa", 0, 1, 0}, {"Ig", 0, 1, 0}, {"Aga 2", 0, 1, 0}};
  m.text.labels = {{"Agqa", 0, 0}, {"A1", 0, 28}, {"127", 0, 28}, {"1272", 0, 28}, {"Iga", 0, 0}};
  // Land use under everything, then water and lines.
  Square(m.areas, 165, -480, -320, -120, 40);   // forest (patterned)
  Square(m.areas, 187, 120, -320, 480, 0);      // built-up land
  Square(m.areas, 42, 200, 80, 420, 300);       // lake
  Polyline(m.areas, 36, {{-480, 200}, {-200, 260}, {0, 200}});        // stream
  Polyline(m.areas, 49, {{-480, -200}, {480, -120}});                 // railway, dashed
  Polyline(m.areas, 17, {{-480, 180}, {480, 170}});                   // background motorway
  Polyline(m.areas, 65, {{-400, -320}, {-400, 320}});                 // border

  auto & r = m.route;
  // Motorway with a road number, a main road, a secondary road, a street with a name.
  auto motorway = Road(r, 1, {{-480, 120}, {0, 130}, {480, 120}});
  for (auto & s : motorway.segments) s.roadNumber = 1;
  auto main = Road(r, 8, {{-300, -300}, {-100, -40}, {100, 240}});
  for (auto & s : main.segments) s.roadNumber = 2;
  auto secondary = Road(r, 12, {{300, -300}, {260, 0}, {300, 300}});
  for (auto & s : secondary.segments) s.roadNumber = 3;
  auto street = Road(r, 17, {{-240, 0}, {240, -40}}, 1 << 3);
  street.streetLabel = 0;
  auto oneWay = Road(r, 16, {{-200, -120}, {200, -100}}, 1 << 3, 2);
  oneWay.streetLabel = 4;
  auto bridge = Road(r, 16, {{-100, 60}, {0, 60}, {60, 100}, {140, 100}}, 1 << 3);
  bridge.segments[1].f = 1;
  auto pedestrian = Road(r, 30, {{-460, -40}, {-300, -80}}, 9 << 3);
  auto track = Road(r, 29, {{-460, 40}, {-300, 80}}, 1 << 7);
  for (auto * road : {&motorway, &main, &secondary, &street, &oneWay, &bridge, &pedestrian, &track})
    r.roads.push_back(*road);

  // A city, and two settlements on one spot (a capital and a village).
  mapdb::PointData city;
  city.position = {-160, 200};
  city.p = 2;
  city.type = 167;
  city.settlement = 2;
  mapdb::PointData capital;
  capital.position = {160, -200};
  capital.p = 2;
  capital.type = 165;
  capital.settlement = 3;
  mapdb::PointData village = capital;
  village.type = 4;
  village.settlement = 4;
  m.points.points = {city, capital, village};
  m.points.part1Count = 3;
  return m;
}

// Writes the map, the fonts (small- and large-screen names) and the fill patterns.
inline void WriteDevice(testing_support::TempDevice const & device, MapContent const & content) {
  namespace fs = std::filesystem;
  fs::create_directories(device.HostPath("Quilmar K7/VSDB"));
  fs::create_directories(device.HostPath("Quilmar K7/res"));
  fs::create_directories(device.HostPath("Quilmar K7/skin/default"));
  auto const font = draw::WriteVmf(font_fixture::MakeFont());
  for (char const * name : {"new_ARIAL11.vmf", "new_ARIAL11b.vmf", "new_ARIAL13b.vmf", "new_arial20b.vmf",
                            "new_ARIAL16b.vmf", "new_ARIAL18b.vmf", "new_ARIAL26bn.vmf", "new_arial40b.vmf"})
    ASSERT_EQ(platform::WriteFileAtomically(std::string("/Quilmar K7/res/") + name, font), 0);
  ASSERT_EQ(platform::WriteFileAtomically("/Quilmar K7/skin/default/pattern.dat", draw::MakeDefaultPatternFile()), 0);

  mapdb::CellData cell;
  cell.centerX = CellCentre().x;
  cell.centerY = CellCentre().y;
  cell.halfSize = 2;
  cell.step = kStep;
  cell.text = content.text;
  cell.route = content.route;
  cell.background = content.areas;
  cell.points = content.points;
  mapdb::MultiFileData spec;
  spec.firstText = "Render test";
  std::vector<std::byte> bytes;
  std::string error;
  ASSERT_TRUE(mapdb::EncodeCell(cell, bytes, error)) << error;
  spec.cells.push_back({mapdb::kLevelDetailed, kFineLat, kFineLon, bytes});
  ASSERT_EQ(mapdb::WriteMultiFile("/Quilmar K7/VSDB/test.multi", spec, error), 0) << error;
}

// A renderer on the device's map, looking at the cell centre, with every cell loaded.
inline std::unique_ptr<mapview::MapRenderer> OpenRenderer(int width = 240, int height = 160,
                                                          double scale = 16.0, bool aa = false) {
  auto r = std::make_unique<mapview::MapRenderer>();
  r->SetScreenSize(width, height);
  r->SetSupersampling(aa);
  r->Projection().SetView(CellCentre(), scale);
  EXPECT_TRUE(r->Database().Open());
  for (int i = 0; i < 100 && !r->LoadCells().complete; ++i) {
  }
  return r;
}

// Pixels of one colour (RGB565 of `rgb`) in the screen picture.
inline int CountColor(mapview::MapRenderer const & r, std::uint32_t rgb) {
  auto const & s = r.Screen();
  std::uint16_t const c = draw::Rgb565(rgb);
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += s.Row16(y)[x] == c;
  return n;
}

}  // namespace render_fixture
