/*
 * Checks a compiled map against the OpenStreetMap extract it was built from. An osmium pass, with
 * node locations resolved first, collects the total length of routable ways, their converted
 * street names and the town, village and city nodes. The compiler then imports the same file,
 * builds cells and writes a map into a temporary device. ReadMapFile walks the written cells to
 * gather stats, detailed-level street names and points with valueP 2. The test checks road length
 * within 2%, that every name is present and that every place lies within 8 map units, and for one
 * extract it also checks counts in a central tile.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <osmium/geom/haversine.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "support/temp_device.hpp"
#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/map_input.hpp"
#include "tools/compiler/map_output.hpp"
#include "tools/compiler/map_stats.hpp"
#include "tools/compiler/text_convert.hpp"

namespace {

using namespace compiler;

// Routable ways as the input defines them, counted apart from the compiler.
bool Routable(osmium::TagList const & tags) {
  // Ferries count even without a highway tag, and this test runs before the area=yes check, so
  // that check never excludes them.
  if (tags.has_tag("route", "ferry")) return true;
  char const * h = tags["highway"];
  // A way tagged area=yes is left out even when its highway value is in the list below.
  if (h == nullptr || tags.has_tag("area", "yes")) return false;
  // Static, so the set is built once; any highway value not listed, such as footway, makes the way
  // not routable.
  static std::set<std::string> const kinds = {
      "motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link",
      "secondary", "secondary_link", "tertiary", "tertiary_link", "residential",
      "living_street", "unclassified", "road", "service", "track", "pedestrian"};
  return kinds.contains(h);
}

// Both sides of a name comparison as the map can hold them: Latin-1 spelling, 63 bytes.
std::string Comparable(std::string const & utf8) {
  // The same conversion is applied to input names and to text read back from the map, so a name
  // still matches after transliteration or truncation changed it.
  std::string s = ToCharsetGroup(utf8, 1).text;
  // The '|' to '/' replacement runs on both sides of every comparison, so it never causes a
  // mismatch by itself.
  std::replace(s.begin(), s.end(), '|', '/');
  return s;
}

// Reference handler filled in one pass; way() needs each node location already set by
// NodeLocationsForWays, which must come before it in the apply chain.
struct Expected : osmium::handler::Handler {
  // Sum, in metres, of the haversine lengths of all segments of routable ways.
  double roadM = 0;
  // A set, so a street name shared by many ways is checked only once.
  std::set<std::string> names;
  // A vector, so two settlements with the same name are each checked at their own location.
  std::vector<std::pair<std::string, osmium::Location>> places;
  void way(osmium::Way const & w) {
    if (!Routable(w.tags())) return;
    auto const & nodes = w.nodes();
    // A way of n nodes gives n-1 segments; a segment with an unresolved end is skipped rather than
    // measured from an invalid location.
    for (std::size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i - 1].location().valid() && nodes[i].location().valid())
        roadM += osmium::geom::haversine::distance(nodes[i - 1].location(), nodes[i].location());
    if (char const * n = w.tags()["name"]; n != nullptr && *n != '\0') names.insert(Comparable(n));
  }
  void node(osmium::Node const & n) {
    char const * p = n.tags()["place"];
    char const * name = n.tags()["name"];
    // Nodes that lack a place tag or have a missing or empty name are ignored.
    if (p == nullptr || name == nullptr || *name == '\0') return;
    // Only these three place values are expected on the map; any other value, such as hamlet, is
    // not checked.
    if (std::strcmp(p, "town") == 0 || std::strcmp(p, "village") == 0 || std::strcmp(p, "city") == 0)
      places.emplace_back(Comparable(name), n.location());
  }
};

// Parameter is the extract's file name, relative to the shared osm directory.
class RealData : public testing::TestWithParam<char const *> {};

TEST_P(RealData, CompiledMapAgreesWithTheInput) {
  auto const dir = testing_support::SharedDir("osm");
  // Skips instead of failing when the shared directory or this extract is absent.
  if (!dir || !std::filesystem::exists(*dir / GetParam()))
    GTEST_SKIP() << "OpenStreetMap extract " << GetParam() << " not found under ../shared/osm";
  std::string const input = (*dir / GetParam()).string();

  Expected expected;
  {
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    Index index;
    osmium::handler::NodeLocationsForWays<Index> locations{index};
    // Ways that refer to nodes missing from the extract keep invalid locations instead of raising
    // an error; way() then skips those segments.
    locations.ignore_errors();
    osmium::io::Reader reader{input};
    // Handler order matters: locations must fill each way's node locations before expected sees
    // the way.
    osmium::apply(reader, locations, expected);
    reader.close();
  }

  testing_support::TempDevice device;
  OsmData data;
  Summary summary;
  std::string error;
  // Import, BuildCells and WriteMap form the compiler pipeline under test; on failure error holds
  // the reason, which the assertion prints.
  ASSERT_TRUE(ImportOsmFile(input, data, summary, error)) << error;
  CellMap const cells = BuildCells(data, summary);
  std::string const map = (device.WorkingDirectory() / "real.multi").string();
  ASSERT_TRUE(WriteMap(cells, map, "real", summary, error)) << error;
  // Any skip reason containing "could not be encoded" fails the test, printed with its count;
  // other skip reasons are allowed.
  for (auto const & [reason, n] : summary.skipped)
    EXPECT_EQ(reason.find("could not be encoded"), std::string::npos) << reason << ": " << n;

  MapStats stats;
  std::set<std::string> mapNames;
  std::vector<PointRecord> settlements;
  std::size_t bad = 0;
  // The callback runs once per cell read; cells that cannot be decoded are counted in bad.
  ASSERT_TRUE(ReadMapFile(map, [&](CellModel const & c) {
    stats.Add(c);
    // stats.Add runs first, so it sees cells of every level; names and settlements come only from
    // detailed cells.
    if (c.tile.level != kLevelDetailed) return;
    for (auto const & r : c.roads)
      if (!r.street.empty()) mapNames.insert(Comparable(r.street[0].text));
    for (auto const & p : c.points)
      if (p.valueP == 2) settlements.push_back(p);
  }, bad, error)) << error;
  EXPECT_EQ(bad, 0u);

  // The tolerance is 2% of the input length: with 500 km of input, anything from 490 to 510 km
  // passes. roadKm is multiplied by 1000 to compare metres.
  EXPECT_NEAR(stats.roadKm * 1000, expected.roadM, expected.roadM * 0.02);
  std::printf("%s: routable roads %.2f km in the input, %.2f km on the map; %zu street names, %zu places\n",
              GetParam(), expected.roadM / 1000, stats.roadKm, expected.names.size(), expected.places.size());
  // The town centre's cell (Andorra la Vella) has its streets with names, one-ways and the
  // house numbers the data has.
  if (std::string(GetParam()) == "andorra.osm.pbf") {
    // Longitude goes to x and latitude to y, cut toward zero by static_cast, unlike the llround
    // used for places below.
    TileId const centre = DetailedTileOf(MapPoint{static_cast<std::int32_t>(1.5218 * kUnitsPerDegree),
                                                  static_cast<std::int32_t>(42.5065 * kUnitsPerDegree)});
    std::size_t named = 0, oneway = 0, numbered = 0, addresses = 0;
    // Counts input addresses in the centre tile; the count only decides whether house numbers must
    // appear there.
    for (auto const & a : data.addresses)
      if (DetailedTileOf(a.position) == centre) ++addresses;
    ASSERT_TRUE(ReadMapFile(map, [&](CellModel const & c) {
      if (c.tile != centre) return;
      for (auto const & r : c.roads) {
        named += r.street.empty() ? 0 : 1;
        // Roads with direction 2 are counted as one-way.
        oneway += r.direction == 2 ? 1 : 0;
        // A road counts as numbered when either side has any house numbers.
        numbered += r.left.numbers.empty() && r.right.numbers.empty() ? 0 : 1;
      }
    }, bad, error));
    EXPECT_GE(named, 100u);
    EXPECT_GE(oneway, 20u);
    // House numbers must appear exactly when the tile has input addresses, and must not appear
    // when it has none.
    EXPECT_EQ(numbered > 0, addresses > 0) << addresses << " addresses in the cell";
  }
  std::size_t missing = 0;
  // Every missing name is counted, but only the first five produce a failure message, which keeps
  // the log short.
  for (auto const & n : expected.names)
    if (!mapNames.contains(n) && ++missing <= 5) ADD_FAILURE() << "street name not on the map: " << n;
  EXPECT_EQ(missing, 0u);
  for (auto const & [name, loc] : expected.places) {
    // Rounded longitude and latitude times kUnitsPerDegree give the map point expected for the
    // settlement.
    MapPoint const want{static_cast<std::int32_t>(std::llround(loc.lon() * kUnitsPerDegree)),
                        static_cast<std::int32_t>(std::llround(loc.lat() * kUnitsPerDegree))};
    bool const found = std::any_of(settlements.begin(), settlements.end(), [&](PointRecord const & p) {
      // Only the first name is compared, and both coordinates must lie within 8 units. A
      // settlement 9 units off in x fails even when its name matches.
      return !p.names.empty() && Comparable(p.names[0].text) == name &&
             std::abs(p.position.x - want.x) <= 8 && std::abs(p.position.y - want.y) <= 8;
    });
    EXPECT_TRUE(found) << "settlement not on the map: " << name;
  }
}

// Each extract runs only when its file exists; otherwise that instance is skipped.
INSTANTIATE_TEST_SUITE_P(Extracts, RealData,
                         testing::Values("andorra.osm.pbf", "monaco.osm.gz", "krems.osm.gz"));

}  // namespace
