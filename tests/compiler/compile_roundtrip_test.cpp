/*
 * Compiles the generated demo region end to end and checks that the written map reads back as
 * built. Each test's SetUp writes the demo OSM XML to a temporary directory, imports it with
 * Hungarian as the default language, builds cells, writes the map file and reads every cell back.
 * Every step sits behind an ASSERT, so a failure stops the fixture before later steps run on bad
 * output. The tests then compare the built CellMap against the read cells, and check the region's
 * streets, settlements, tolls, ferries and bridges.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "support/temp_device.hpp"
#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/demo_region.hpp"
#include "tools/compiler/map_input.hpp"
#include "tools/compiler/map_output.hpp"
#include "tools/compiler/map_stats.hpp"

namespace {

using namespace compiler;
namespace fs = std::filesystem;

class DemoMap : public testing::Test {
protected:
  void SetUp() override {
    fs::path const osm = device.WorkingDirectory() / "demo.osm";
    // The temporary stream is flushed and closed at the end of this statement, before
    // ImportOsmFile opens the file.
    std::ofstream(osm) << DemoOsmXml();
    std::string error;
    ASSERT_TRUE(ImportOsmFile(osm.string(), data, summary, error, {}, LanguageCode("hu"))) << error;
    cells = BuildCells(data, summary);
    map = (device.WorkingDirectory() / "demo.multi").string();
    ASSERT_TRUE(WriteMap(cells, map, "demo", summary, error)) << error;
    std::size_t bad = 0;
    // The callback collects each decoded cell in file order; bad counts the cells that failed to
    // decode.
    ASSERT_TRUE(ReadMapFile(map, [&](CellModel const & c) { read.push_back(c); }, bad, error)) << error;
    EXPECT_EQ(bad, 0u);
  }

  testing_support::TempDevice device;
  OsmData data;
  Summary summary;
  CellMap cells;
  std::string map;
  std::vector<CellModel> read;
};

TEST_F(DemoMap, EveryCellReadsBackAsWritten) {
  ASSERT_EQ(read.size(), cells.size());
  MapStats written, back;
  for (auto const & [tile, c] : cells) written.Add(c);
  for (auto const & c : read) back.Add(c);
  EXPECT_EQ(back.cells, written.cells);
  EXPECT_EQ(back.roads, written.roads);
  EXPECT_EQ(back.roadsByClass, written.roadsByClass);
  EXPECT_EQ(back.namedRoads, written.namedRoads);
  EXPECT_EQ(back.onewayRoads, written.onewayRoads);
  EXPECT_EQ(back.turnRules, written.turnRules);
  EXPECT_EQ(back.areasByClass, written.areasByClass);
  EXPECT_EQ(back.pointsByType, written.pointsByType);
  EXPECT_EQ(back.settlements, written.settlements);
  // Road length is allowed 0.1% drift because node positions are rounded on writing.
  EXPECT_NEAR(back.roadKm, written.roadKm, written.roadKm * 0.001);
  for (auto const & c : read) {
    CellModel const & model = cells.at(c.tile);
    EXPECT_EQ(c.borderNodes, model.borderNodes);
    ASSERT_EQ(c.nodes.size(), model.nodes.size());
    // Inner nodes are rounded to the cell's step, so each coordinate may move by up to half a
    // step. Border nodes must come back exactly, so that neighbouring cells still join.
    int const step = model.Step();
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      EXPECT_LE(std::abs(c.nodes[i].x - model.nodes[i].x), step / 2);
      EXPECT_LE(std::abs(c.nodes[i].y - model.nodes[i].y), step / 2);
    }
    for (std::size_t i = 0; i < c.borderNodes; ++i) EXPECT_EQ(c.nodes[i], model.nodes[i]);
  }
}

TEST_F(DemoMap, TheRegionHasWhatTheNavigatorNeeds) {
  std::set<std::string> streets;
  std::size_t numbered = 0, tolls = 0, ferries = 0, bridges = 0;
  std::set<std::string> settlements;
  for (auto const & c : read) {
    if (c.tile.level != kLevelDetailed) continue;
    for (auto const & r : c.roads) {
      if (!r.street.empty()) streets.insert(r.street[0].text);
      if (!r.left.numbers.empty() || !r.right.numbers.empty()) ++numbered;
      if (r.roadWord & kRoadWordToll) ++tolls;
      if (r.roadWord & kRoadWordFerry) ++ferries;
      if (r.raised) ++bridges;
    }
    for (auto const & p : c.points)
      if (p.valueP == 2 && !p.names.empty()) settlements.insert(p.names[0].text);
  }
  // Hungarian letters survive in group 2.
  for (char const * s : {"Szőlő utca", "Hűvös utca", "Petőfi Sándor utca", "Korzó", "Diósűri út"})
    EXPECT_TRUE(streets.contains(s)) << s;
  EXPECT_EQ(settlements, (std::set<std::string>{"Diósűr", "Hegyfő", "Kisrét", "Kőszirt", "Újtelep"}));
  EXPECT_GE(numbered, 10u);
  EXPECT_GE(tolls, 2u);
  EXPECT_GE(ferries, 1u);
  EXPECT_GE(bridges, 2u);
  MapStats stats;
  for (auto const & c : read) stats.Add(c);
  EXPECT_EQ(stats.turnRules, 4u);
  EXPECT_GE(stats.pointsByType.size(), 25u);
  EXPECT_EQ(stats.cells[kLevelOverview], 2u);  // the region spans the 19th meridian
  EXPECT_EQ(summary.skipped.count("cells that could not be encoded"), 0u);
  // The generator must be deterministic, or maps built from it would differ between runs.
  EXPECT_EQ(DemoOsmXml(), DemoOsmXml());
}

}  // namespace
