// Overview cells: a road in a sub-tile that a detailed cell on the screen covers is left to
// that cell.
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace mapview {
namespace {

constexpr int kDegreeLat = 47 * 8 + 720;   // fine row of 47.0 N
constexpr int kDegreeLon = 19 * 8 + 1440;  // fine column of 19.0 E
constexpr int kStep = 32;

// A road across the middle of fine tile (row, column) of the degree tile, in stored units of
// an overview cell centred on the degree tile.
mapdb::RoadData RoadInTile(mapdb::RouteBlockData & r, mapdb::MapPoint centre, int row, int column) {
  mapdb::MapPoint const mid = mapdb::FineTileCenter(kDegreeLat + row, kDegreeLon + column);
  int const x = (mid.x - centre.x) / kStep;
  int const y = (mid.y - centre.y) / kStep;
  return render_fixture::Road(r, 1, {{x - 1000, y}, {x + 1000, y}});
}

TEST(OverviewCells, RoadsOfSubTilesWithADetailedCellAreSkipped) {
  for (bool withDetail : {false, true}) {
    SCOPED_TRACE(withDetail);
    testing_support::TempDevice device;
    std::filesystem::create_directories(device.HostPath("Quilmar K7/VSDB"));
    mapdb::MapPoint const centre{mapdb::FineTileCenter(kDegreeLat, kDegreeLon).x + 0x70000,
                                 mapdb::FineTileCenter(kDegreeLat, kDegreeLon).y + 0x70000};
    mapdb::CellData overview;
    overview.centerX = centre.x;
    overview.centerY = centre.y;
    overview.halfSize = 16;
    overview.step = kStep;
    mapdb::RouteBlockData r;
    // Sub-tile 36 (row 4, column 4) holds road 0, sub-tile 44 (row 5, column 4) road 1.
    r.roads.push_back(RoadInTile(r, centre, 4, 4));
    r.roads.push_back(RoadInTile(r, centre, 5, 4));
    std::array<std::int16_t, 64> first{};
    first.fill(-1);
    first[36] = 0;
    first[44] = 1;
    r.firstRoadOfSubTile = first;
    overview.route = r;
    std::vector<std::byte> bytes;
    std::string error;
    ASSERT_TRUE(mapdb::EncodeCell(overview, bytes, error)) << error;
    mapdb::MultiFileData spec;
    spec.cells.push_back({mapdb::kLevelOverview, kDegreeLat, kDegreeLon, bytes});
    if (withDetail) {
      mapdb::CellData detail;
      mapdb::MapPoint const c = mapdb::FineTileCenter(kDegreeLat + 4, kDegreeLon + 4);
      detail.centerX = c.x;
      detail.centerY = c.y;
      detail.background = std::vector<mapdb::AreaData>{};
      render_fixture::Square(*detail.background, 42, -100, -100, 100, 100);
      std::vector<std::byte> d;
      ASSERT_TRUE(mapdb::EncodeCell(detail, d, error)) << error;
      spec.cells.push_back({mapdb::kLevelDetailed, kDegreeLat + 4, kDegreeLon + 4, d});
    }
    ASSERT_EQ(mapdb::WriteMultiFile("/Quilmar K7/VSDB/ov.multi", spec, error), 0) << error;

    // A view of more than 144 fine tiles: the centre window in detail, overview cells beyond.
    auto renderer = render_fixture::OpenRenderer(320, 320, 7400.0);
    renderer->Projection().SetView(mapdb::FineTileCenter(kDegreeLat + 4, kDegreeLon + 4), 7400.0);
    for (int i = 0; i < 10 && !renderer->LoadCells().complete; ++i) {
    }
    renderer->RenderFrame();
    EXPECT_EQ(renderer->Stats().cells, withDetail ? 2 : 1);
    EXPECT_EQ(renderer->Stats().roads, withDetail ? 1 : 2);
  }
}

}  // namespace
}  // namespace mapview
