#include <gtest/gtest.h>

#include <cmath>

#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/geometry.hpp"

namespace {

using namespace compiler;

MapPoint Deg(double lon, double lat) {
  return MapPoint{static_cast<std::int32_t>(std::lround(lon * kUnitsPerDegree)),
                  static_cast<std::int32_t>(std::lround(lat * kUnitsPerDegree))};
}

// Builds OSM-like input: nodes are identified by their position, so roads sharing a point share
// a node.
class Input {
public:
  std::int64_t NodeId(MapPoint p) {
    auto const [it, inserted] = m_ids.emplace(p, static_cast<std::int64_t>(m_ids.size()) + 1);
    return it->second;
  }
  RoadWay & Road(std::vector<MapPoint> const & pts, MapTags tags, char const * name = nullptr) {
    RoadWay r;
    r.id = static_cast<std::int64_t>(data.roads.size()) + 100;
    r.style = *ClassifyRoad(tags);
    for (auto const & p : pts) r.nodes.push_back(WayNode{NodeId(p), p});
    if (name != nullptr) r.names = Names{Name{name, 67}};
    data.roads.push_back(r);
    return data.roads.back();
  }
  OsmData data;

private:
  std::map<MapPoint, std::int64_t> m_ids;
};

MapTags Residential() { return MapTags{{"highway", "residential"}}; }

std::vector<MapPoint> RoadLine(CellModel const & cell, RoadRecord const & r) {
  std::vector<MapPoint> line;
  for (std::size_t i = 0; i < r.nodes.size(); ++i) {
    line.push_back(cell.nodes[r.nodes[i]]);
    if (i < r.shape.size()) line.insert(line.end(), r.shape[i].begin(), r.shape[i].end());
  }
  return line;
}

TEST(CellBuilder, RoadsCrossingBordersShareTheirBorderNodeAtTheSamePosition) {
  // Straight and diagonal crossings of a 1/8-degree border, one over the 19th meridian (also a
  // degree border), and one passing exactly through a tile corner.
  struct {
    MapPoint a, b;
  } const cases[] = {
      {Deg(19.10, 47.45), Deg(19.15, 47.46)},
      {Deg(18.99, 47.44), Deg(19.01, 47.47)},
      {Deg(19.12, 47.37), Deg(19.13, 47.38)},
      {Deg(18.99, 47.37), Deg(19.01, 47.38)},
  };
  for (auto const & c : cases) {
    Input in;
    in.Road({c.a, c.b}, MapTags{{"highway", "primary"}});
    Summary summary;
    CellMap const cells = BuildCells(in.data, summary);
    std::vector<MapPoint> borderPoints[2];
    double lengthM = 0;
    int detailed = 0;
    for (auto const & [tile, cell] : cells) {
      if (tile.level != kLevelDetailed) continue;
      ++detailed;
      for (auto const & r : cell.roads) {
        lengthM += LengthM(RoadLine(cell, r));
        for (std::uint16_t n : {r.nodes.front(), r.nodes.back()}) {
          MapPoint const p = cell.nodes[n];
          bool const onBorder = p.x == tile.West() || p.x == tile.East() || p.y == tile.South() ||
                                p.y == tile.North();
          // Every node on the tile's edge is listed among the border nodes.
          EXPECT_EQ(onBorder, n < cell.borderNodes);
          if (onBorder) borderPoints[0].push_back(p);
          EXPECT_GE(p.x, tile.West());
          EXPECT_LE(p.x, tile.East());
          EXPECT_GE(p.y, tile.South());
          EXPECT_LE(p.y, tile.North());
        }
      }
    }
    EXPECT_GE(detailed, 2);
    // Each crossing is present in both cells with the identical position.
    std::sort(borderPoints[0].begin(), borderPoints[0].end());
    ASSERT_FALSE(borderPoints[0].empty());
    for (std::size_t i = 0; i < borderPoints[0].size(); ++i) {
      auto const n = std::count(borderPoints[0].begin(), borderPoints[0].end(), borderPoints[0][i]);
      EXPECT_EQ(n % 2, 0) << "a border node without its twin";
    }
    EXPECT_NEAR(lengthM, DistanceM(c.a, c.b), 2.0);
  }
}

TEST(CellBuilder, OverviewCellsJoinDetailedCellsAtTheSameBorderNodes) {
  Input in;
  in.Road({Deg(18.90, 47.45), Deg(19.10, 47.45)}, MapTags{{"highway", "primary"}});
  in.Road({Deg(19.01, 47.451), Deg(19.02, 47.46)}, Residential());
  Summary summary;
  CellMap const cells = BuildCells(in.data, summary);
  std::set<MapPoint> detailedBorder, overviewBorder;
  int overviewRoads = 0;
  for (auto const & [tile, cell] : cells) {
    auto & set = tile.level == kLevelDetailed ? detailedBorder : overviewBorder;
    for (std::size_t i = 0; i < cell.borderNodes; ++i) set.insert(cell.nodes[i]);
    if (tile.level != kLevelOverview) continue;
    for (auto const & r : cell.roads) {
      ++overviewRoads;
      EXPECT_LE(r.roadClass, 15);  // only main roads reach the overview
    }
    // Roads come in sub-tile order.
    for (std::size_t i = 1; i < cell.roads.size(); ++i)
      EXPECT_LE(cell.roads[i - 1].subTile, cell.roads[i].subTile);
  }
  EXPECT_GE(overviewRoads, 2);
  EXPECT_FALSE(detailedBorder.empty());
  for (auto const & p : detailedBorder) EXPECT_TRUE(overviewBorder.contains(p));
}

TEST(CellBuilder, RoadsSplitAtSharedNodesIntoRecordsOfAtMost31Nodes) {
  Input in;
  // A long street crossed by 70 side streets: 72 graph nodes, several records; shape points
  // between them stay shape points.
  std::vector<MapPoint> main;
  for (int i = 0; i <= 140; ++i) main.push_back(Deg(19.01 + i * 0.0005, 47.41));
  in.Road(main, Residential(), "Hosszú utca");
  for (int i = 1; i <= 70; ++i) in.Road({main[2 * i - 1], main[2 * i - 1] + MapPoint{0, 500}}, Residential());
  Summary summary;
  CellMap const cells = BuildCells(in.data, summary);
  CellModel const & cell = cells.at(DetailedTileOf(main[0]));
  std::vector<RoadRecord const *> records;
  for (auto const & r : cell.roads)
    if (!r.street.empty()) records.push_back(&r);
  ASSERT_EQ(records.size(), 3u);  // 71 segments: 30 + 30 + 11
  std::size_t segments = 0;
  for (std::size_t k = 0; k < records.size(); ++k) {
    EXPECT_LE(records[k]->nodes.size(), 31u);
    segments += records[k]->nodes.size() - 1;
    if (k > 0) {
      EXPECT_EQ(records[k - 1]->nodes.back(), records[k]->nodes.front());
    }
  }
  EXPECT_EQ(segments, 71u);
  EXPECT_EQ(records[0]->shape[1].size(), 1u);  // the unshared vertex between two side streets
  // An unshared way is one record of two nodes with its vertices as shape points.
  Input lone;
  std::vector<MapPoint> bends;
  for (int i = 0; i < 10; ++i) bends.push_back(Deg(19.01 + i * 0.001, 47.41 + (i % 2) * 0.0005));
  lone.Road(bends, Residential());
  Summary s2;
  CellMap const c2 = BuildCells(lone.data, s2);
  auto const & only = c2.at(DetailedTileOf(bends[0]));
  ASSERT_EQ(only.roads.size(), 1u);
  EXPECT_EQ(only.roads[0].nodes.size(), 2u);
  EXPECT_EQ(only.roads[0].shape[0].size(), 8u);
}

TEST(CellBuilder, TurnRestrictionsBecomeRuleTriples) {
  Input in;
  MapPoint const w = Deg(19.01, 47.41), c = Deg(19.02, 47.41), e = Deg(19.03, 47.41);
  MapPoint const n = Deg(19.02, 47.42), s = Deg(19.02, 47.40), far = Deg(19.02, 47.43);
  auto const west = in.Road({w, c}, Residential()).id;
  auto const east = in.Road({c, e}, Residential()).id;
  auto const north = in.Road({c, n}, Residential()).id;
  in.Road({c, s}, Residential());
  auto const beyond = in.Road({n, far}, Residential()).id;
  in.data.restrictions.push_back(Restriction{1, west, north, in.NodeId(c), 0, false});
  in.data.restrictions.push_back(Restriction{2, east, west, in.NodeId(c), 0, true});
  in.data.restrictions.push_back(Restriction{3, west, beyond, 0, north, false});
  Summary summary;
  CellMap const cells = BuildCells(in.data, summary);
  CellModel const & cell = cells.at(DetailedTileOf(c));
  auto index = [&](MapPoint p) {
    return static_cast<std::uint16_t>(std::find(cell.nodes.begin(), cell.nodes.end(), p) - cell.nodes.begin());
  };
  std::vector<TurnRule> const expected = {
      {index(w), index(c), index(n)},                 // no left turn from the west road
      {index(e), index(c), index(e)},                 // only straight on from the east: no U-turn,
      {index(e), index(c), index(n)},                 // no turn north,
      {index(e), index(c), index(s)},                 // no turn south
      {index(w), index(c), kRulePairFirst},           // the way-via pair: w -> c -> n -> far
      {index(n), index(far), kRulePairSecond},
  };
  EXPECT_EQ(cell.rules, expected);
  EXPECT_EQ(summary.turnRules, 6u);
  // A restriction whose members do not meet is counted, not placed.
  in.data.restrictions = {Restriction{4, west, beyond, in.NodeId(c), 0, false}};
  Summary s2;
  EXPECT_TRUE(BuildCells(in.data, s2).at(DetailedTileOf(c)).rules.empty());
  EXPECT_EQ(s2.skipped["turn restrictions that could not be placed"], 1u);
}

TEST(CellBuilder, AddressesGoToTheNearestSideAndSegmentOfTheirStreet) {
  Input in;
  MapPoint const a = Deg(19.01, 47.41), m = Deg(19.02, 47.41), b = Deg(19.03, 47.41);
  in.Road({a, m, b}, Residential(), "Fő utca");
  in.Road({m, m + MapPoint{0, 3000}}, Residential(), "Kert utca");
  auto add = [&](double lon, double dLat, std::uint32_t number, char const * street = "Fő utca") {
    in.data.addresses.push_back(Address{Deg(lon, 47.41 + dLat), street, number, "2000", "Kőszirt"});
  };
  add(19.012, 0.0002, 1);   // north = left of a west-to-east street
  add(19.018, 0.0002, 5);
  add(19.016, 0.0002, 3);
  add(19.012, -0.0002, 2);  // south = right
  add(19.018, -0.0002, 8);
  add(19.025, 0.0002, 7);   // second segment
  add(19.025, -0.0002, 4, "Kert utca");  // another street: not on Fő utca
  add(19.025, 0.01, 9);     // a kilometre away: not assigned
  in.data.places.push_back(Place{Deg(19.02, 47.412), PlaceStyle{167, 1, true}, Names{{"Kőszirt", 67}}, 1});
  Summary summary;
  CellMap const cells = BuildCells(in.data, summary);
  RoadRecord const * road = nullptr;
  for (auto const & r : cells.at(DetailedTileOf(a)).roads)
    if (!r.street.empty() && r.street[0].text == "Fő utca") road = &r;
  ASSERT_NE(road, nullptr);
  ASSERT_EQ(road->nodes.size(), 3u);
  EXPECT_EQ(road->left.numbers, (std::vector<HouseRange>{{1, 5}, {7, 7}}));
  EXPECT_EQ(road->right.numbers, (std::vector<HouseRange>{{2, 8}, {0, 0}}));
  EXPECT_FALSE(road->left.stepOne);
  EXPECT_EQ(road->left.postcode, "2000");
  ASSERT_FALSE(road->left.settlement.empty());
  EXPECT_EQ(road->left.settlement[0], (Name{"Kőszirt", 67}));
  EXPECT_EQ(summary.skipped["addresses without a street nearby"], 2u);
  // A street without addresses has none on the map, but still its settlement.
  for (auto const & r : cells.at(DetailedTileOf(a)).roads)
    if (!r.street.empty() && r.street[0].text == "Kert utca") {
      EXPECT_TRUE(r.left.numbers.empty());
      EXPECT_EQ(r.left.settlement.size(), 1u);
    }
}

TEST(CellBuilder, AreasAreClippedToTilesWithTheirHolesDrawnAfterThem) {
  OsmData data;
  AreaShape lake;
  lake.style = *ClassifyArea(MapTags{{"natural", "water"}});
  lake.outer = {Deg(19.10, 47.45), Deg(19.15, 47.45), Deg(19.15, 47.47), Deg(19.10, 47.47)};
  lake.holes = {{Deg(19.11, 47.455), Deg(19.12, 47.455), Deg(19.12, 47.46), Deg(19.11, 47.46)}};
  lake.names = Names{{"Nagy-tó", 67}};
  data.areas.push_back(lake);
  AreaShape forest;
  forest.style = *ClassifyArea(MapTags{{"landuse", "forest"}});
  forest.outer = {Deg(19.01, 47.40), Deg(19.02, 47.40), Deg(19.02, 47.41)};
  data.areas.push_back(forest);
  Summary summary;
  CellMap const cells = BuildCells(data, summary);
  CellModel const & west = cells.at(DetailedTileOf(Deg(19.11, 47.45)));
  CellModel const & east = cells.at(DetailedTileOf(Deg(19.14, 47.45)));
  // The forest of the same tile comes first (land under water), the island right after its lake.
  ASSERT_EQ(west.areas.size(), 3u);
  EXPECT_EQ(west.areas[0].featureClass, 165);
  EXPECT_EQ(west.areas[1].featureClass, 42);
  EXPECT_EQ(west.areas[2].featureClass, 182);
  ASSERT_EQ(east.areas.size(), 1u);
  Rect const wb = Bounds(west.areas[1].points);
  Rect const eb = Bounds(east.areas[0].points);
  EXPECT_EQ(wb.maxX, west.tile.East());
  EXPECT_EQ(eb.minX, east.tile.West());
  double const total = std::abs(RingArea(west.areas[1].points)) + std::abs(RingArea(east.areas[0].points));
  EXPECT_NEAR(total / std::abs(RingArea(lake.outer)), 1.0, 1e-6);
  // The forest (about 0.8 km2) is too small for the overview; the lake (about 8 km2) is not.
  for (auto const & [tile, cell] : cells) {
    if (tile.level != kLevelOverview) continue;
    for (auto const & a : cell.areas) EXPECT_NE(a.featureClass, 165);
  }
}

TEST(CellBuilder, BadCoordinatesAreCountedNotWritten) {
  Input in;
  in.Road({Deg(179.99, 47.0), Deg(180.5, 47.0)}, Residential());
  in.Road({Deg(19.0, 95.0), Deg(19.1, 95.0)}, Residential());
  Summary summary;
  CellMap const cells = BuildCells(in.data, summary);
  EXPECT_TRUE(cells.empty());
  EXPECT_EQ(summary.skipped["roads with coordinates outside the valid range"], 2u);
}

}  // namespace
