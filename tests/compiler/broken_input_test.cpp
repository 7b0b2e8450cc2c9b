/*
 * Feeds broken and mutated OSM documents through the compiler: import, then building cells, then
 * writing the map, then reading it back. Each input must either be refused with an error message,
 * or compile into a map that reads back without a bad cell. Every repair or omission is counted
 * under a reason in summary.skipped. A final test overloads one tile with junctions and named
 * parks. It checks that the least important content is left out and counted while the file still
 * reads back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/temp_device.hpp"
#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/demo_region.hpp"
#include "tools/compiler/map_input.hpp"
#include "tools/compiler/map_output.hpp"

namespace {

using namespace compiler;

class BrokenInput : public testing::Test {
protected:
  // Compiles `content` as an .osm file. Returns false when the file is refused as a whole;
  // otherwise the written map must read back completely.
  bool Compile(std::string const & content, Summary & summary) {
    auto const path = (device.WorkingDirectory() / "in.osm").string();
    // The temporary stream is flushed and closed at the end of this statement, before the import
    // opens the file.
    std::ofstream(path, std::ios::binary) << content;
    OsmData data;
    std::string error;
    if (!ImportOsmFile(path, data, summary, error)) {
      EXPECT_FALSE(error.empty());
      return false;
    }
    CellMap const cells = BuildCells(data, summary);
    std::string const map = (device.WorkingDirectory() / "out.multi").string();
    EXPECT_TRUE(WriteMap(cells, map, "broken", summary, error)) << error;
    std::size_t bad = 0;
    std::size_t read = 0;
    EXPECT_TRUE(ReadMapFile(map, [&](CellModel const &) { ++read; }, bad, error)) << error;
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(read, cells.size() - CountSkippedCells(summary));
    return true;
  }
  static std::size_t CountSkippedCells(Summary const & s) {
    std::size_t n = 0;
    // The counts of every reason that contains the phrase are added together.
    for (auto const & [reason, count] : s.skipped)
      if (reason.find("could not be encoded") != std::string::npos) n += count;
    return n;
  }
  testing_support::TempDevice device;
};

std::string Osm(std::string const & body) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n" + body + "</osm>\n";
}

std::string Node(int id, double lat, double lon, std::string const & tags = {}) {
  // std::to_string prints six decimals, so 47.415 becomes "47.415000" in the attribute.
  return "<node id=\"" + std::to_string(id) + "\" version=\"1\" lat=\"" + std::to_string(lat) +
         "\" lon=\"" + std::to_string(lon) + "\">" + tags + "</node>\n";
}

std::string Tag(std::string const & k, std::string const & v) {
  return "<tag k=\"" + k + "\" v=\"" + v + "\"/>";
}

std::string Way(int id, std::vector<int> const & nodes, std::string const & tags) {
  std::string s = "<way id=\"" + std::to_string(id) + "\" version=\"1\">";
  for (int n : nodes) s += "<nd ref=\"" + std::to_string(n) + "\"/>";
  return s + tags + "</way>\n";
}

TEST_F(BrokenInput, BadObjectsAreSkippedOrRepairedAndCounted) {
  // Nodes 1 to 4 are the corners of a square 0.01 degrees wide, and node 5 is its centre. The
  // cases build ways from them: {1, 3, 2, 4, 1} crosses itself, and {1, 2, 1} encloses nothing.
  std::string const grid = Node(1, 47.41, 19.01) + Node(2, 47.41, 19.02) + Node(3, 47.42, 19.02) +
                           Node(4, 47.42, 19.01) + Node(5, 47.415, 19.015);
  struct {
    char const * what;
    std::string body;
    char const * counted;  // reason that must appear in the summary, or nullptr
  } const cases[] = {
      {"missing nodes", grid + Way(10, {1, 99, 2, 3}, Tag("highway", "residential")),
       "ways with missing nodes (kept in parts)"},
      {"coordinates out of range", Node(1, 95.0, 19.0) + Node(2, 47.0, 200.0) +
                                       Way(10, {1, 2}, Tag("highway", "primary")),
       "nodes with coordinates outside the valid range"},
      {"degenerate polygon", grid + Way(10, {1, 2, 1}, Tag("landuse", "forest")), nullptr},
      {"self-intersecting polygon", grid + Way(10, {1, 3, 2, 4, 1}, Tag("natural", "water")), nullptr},
      {"broken multipolygon", grid + Way(10, {1, 2, 3}, "") +
                                  "<relation id=\"1\" version=\"1\"><member type=\"way\" ref=\"10\" role=\"outer\"/>"
                                  "<member type=\"way\" ref=\"77\" role=\"outer\"/>" +
                                  Tag("type", "multipolygon") + Tag("natural", "water") + "</relation>\n",
       "multipolygons that could not be assembled"},
      {"long names", grid + Way(10, {1, 2}, Tag("highway", "residential") + Tag("name", std::string(200, 'x'))),
       "names cut to 63 bytes"},
      {"absurd tags", grid + Way(10, {1, 2, 3}, Tag("highway", "primary") + Tag("maxspeed", "999999") +
                                                    Tag("oneway", "maybe") + Tag("admin_level", "-5")) +
                          Node(20, 47.411, 19.011, Tag("addr:street", "x") + Tag("addr:housenumber", "99999999999")),
       "house numbers that are not numbers"},
      {"restriction with bad members", grid + Way(10, {1, 2}, Tag("highway", "residential")) +
                                           "<relation id=\"1\" version=\"1\"><member type=\"way\" ref=\"10\" role=\"from\"/>" +
                                           Tag("type", "restriction") + Tag("restriction", "no_left_turn") + "</relation>\n",
       "turn restrictions with unusual members"},
      {"empty document", "", nullptr},
  };
  // Each case gets its own Summary, so a reason found cannot come from an earlier case.
  for (auto const & c : cases) {
    Summary summary;
    EXPECT_TRUE(Compile(Osm(c.body), summary)) << c.what;
    if (c.counted != nullptr) {
      EXPECT_GE(summary.skipped[c.counted], 1u) << c.what;
    }
  }
}

TEST_F(BrokenInput, UnreadableFilesFailWithAnError) {
  // Not XML, cut short, empty, text that is not UTF-8.
  for (std::string const & content :
       {std::string("garbage\x01\x02"), Osm(Node(1, 47.4, 19.0)).substr(0, 60), std::string(),
        Osm(Node(1, 47.4, 19.0, Tag("name", "bad \xC3 name")))}) {
    Summary summary;
    EXPECT_FALSE(Compile(content, summary));
  }
}

TEST_F(BrokenInput, MutatedDemoRegionsNeverCrashTheCompiler) {
  std::string const demo = DemoOsmXml();
  // A fixed seed makes every run mutate the same characters.
  std::mt19937 random(20261212);
  for (int round = 0; round < 12; ++round) {
    std::string mutated = demo;
    // Change digits: coordinates, ids, references and numbers go wrong while the XML stays
    // readable; now and then a quote breaks the XML too.
    for (int k = 0; k < 200;) {
      std::size_t const at = random() % mutated.size();
      // Only a digit counts as a change, so k reaches 200 after 200 digits have been replaced,
      // however many other characters were drawn.
      if (mutated[at] < '0' || mutated[at] > '9') continue;
      // The eleventh choice, '-', is only possible for the first change of rounds 3, 7 and 11.
      mutated[at] = "0123456789-"[random() % (k == 0 && round % 4 == 3 ? 11 : 10)];
      ++k;
    }
    // Rounds 5 and 11 also get a stray quote, which may break the XML.
    if (round % 6 == 5) mutated[random() % mutated.size()] = '"';
    Summary summary;
    // The result is not checked here; Compile's own expectations check the read-back when the
    // input is accepted.
    Compile(mutated, summary);  // refused with an error, or written and read back whole
  }
}

}  // namespace

namespace {

using namespace compiler;

TEST(Capacity, FullCellsLeaveOutTheLeastImportantAndStillReadBack) {
  testing_support::TempDevice device;
  // A 200 x 200 street grid in one tile: 40000 junctions, more than a cell's node table holds.
  OsmData data;
  // With j below 1000, the id i * 1000 + j + 1 is unique and never 0. Neighbouring junctions lie
  // 400 map units apart.
  auto const id = [](int i, int j) { return static_cast<std::int64_t>(i) * 1000 + j + 1; };
  auto const at = [](int i, int j) {
    return MapPoint{static_cast<std::int32_t>(19.01 * kUnitsPerDegree) + i * 400,
                    static_cast<std::int32_t>(47.38 * kUnitsPerDegree) + j * 400};
  };
  // Road 2k+1 runs through (m, k) and road 2k+2 through (k, m), so the two families cross at every
  // junction.
  for (int k = 0; k < 200; ++k) {
    RoadWay across, along;
    across.id = 2 * k + 1;
    along.id = 2 * k + 2;
    across.style = along.style = *ClassifyRoad(MapTags{{"highway", "residential"}});
    for (int m = 0; m < 200; ++m) {
      across.nodes.push_back(WayNode{id(m, k), at(m, k)});
      along.nodes.push_back(WayNode{id(k, m), at(k, m)});
    }
    data.roads.push_back(across);
    data.roads.push_back(along);
  }
  // 6000 named parks: their names overflow the cell's name pool.
  for (int k = 0; k < 6000; ++k) {
    AreaShape park;
    park.style = *ClassifyArea(MapTags{{"leisure", "park"}});
    // The parks fill 190 columns and, for 6000 parks, rows 0 to 155 in steps of 5. Each name is 58
    // to 61 bytes long, "Park 0" plus 52 x's being the shortest.
    MapPoint const p = at(k % 190, (k / 190) * 5);
    park.outer = {p, p + MapPoint{300, 0}, p + MapPoint{300, 300}};
    park.names = Names{Name{"Park " + std::to_string(k) + std::string(52, 'x'), 1}};
    data.areas.push_back(park);
  }
  Summary summary;
  CellMap const cells = BuildCells(data, summary);
  EXPECT_GE(summary.skipped["roads left out of full cells"], 1u);
  std::string const map = (device.WorkingDirectory() / "full.multi").string();
  std::string error;
  ASSERT_TRUE(WriteMap(cells, map, "full", summary, error)) << error;
  // Only the detailed cell loses its area names, while its 6000 parks still read back.
  EXPECT_EQ(summary.skipped["cells written without their area names to fit the format"], 1u);
  std::size_t bad = 0, nodes = 0, areas = 0;
  ASSERT_TRUE(ReadMapFile(map, [&](CellModel const & c) {
    // Only the detailed level is counted, so the node table's limit and the park count apply to
    // that one cell.
    if (c.tile.level != kLevelDetailed) return;
    nodes += c.nodes.size();
    areas += c.areas.size();
  }, bad, error));
  EXPECT_EQ(bad, 0u);
  EXPECT_LE(nodes, kMaxCellNodes);
  EXPECT_GT(nodes, 30000u);
  EXPECT_EQ(areas, 6000u);
}

}  // namespace
