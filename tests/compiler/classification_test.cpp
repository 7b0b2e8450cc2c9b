/*
 * Checks the map compiler's tag classifiers against tables of OSM tag sets and the values each
 * must produce: road class, direction, reverse flag and road word; max-speed parsing and the
 * bridge flag; area and line feature classes; POI type numbers; place types, language codes and
 * charset groups; and name lists built from tags. Each test loops over a constant table and
 * compares every field of the result, so a new tag rule is covered by adding one row. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "tools/compiler/classification.hpp"
#include "tools/compiler/osm_data.hpp"

namespace {

using compiler::ClassifyRoad;
using compiler::MapTags;

// One row of the road table: the tags given to ClassifyRoad and every field expected back. The
// road word is compared whole, so a row must list every bit it expects set, not only the one it is
// about.
struct RoadCase {
  MapTags tags;
  int roadClass;
  int direction;
  bool reverse;
  std::uint16_t roadWord;
};

TEST(Classification, RoadClassesDirectionsAndRoadWords) {
  // Road word: bits 3-6 road type (1 street, 3 parking, 9 pedestrian), bit 0 ferry, bit 7
  // track, bit 8 toll.
  RoadCase const cases[] = {
      {{{"highway", "motorway"}}, 1, 2, false, 0},
      {{{"highway", "motorway"}, {"oneway", "no"}}, 1, 0, false, 0},
      {{{"highway", "motorway"}, {"toll", "yes"}}, 1, 2, false, 0x100},
      {{{"highway", "motorway_link"}}, 3, 2, false, 0},
      {{{"highway", "trunk"}}, 4, 0, false, 1 << 3},
      {{{"highway", "primary"}, {"maxspeed", "90"}}, 8, 0, false, 1 << 3},
      {{{"highway", "primary"}, {"maxspeed", "50"}}, 9, 0, false, 1 << 3},
      {{{"highway", "primary"}, {"source:maxspeed", "HU:urban"}}, 9, 0, false, 1 << 3},
      {{{"highway", "secondary"}}, 12, 0, false, 1 << 3},
      {{{"highway", "tertiary"}}, 16, 0, false, 1 << 3},
      {{{"highway", "residential"}, {"oneway", "yes"}}, 18, 2, false, 1 << 3},
      {{{"highway", "residential"}, {"oneway", "-1"}}, 18, 2, true, 1 << 3},
      {{{"highway", "residential"}, {"junction", "roundabout"}}, 18, 2, false, 1 << 3},
      {{{"highway", "living_street"}}, 19, 0, false, 1 << 3},
      {{{"highway", "unclassified"}}, 20, 0, false, 1 << 3},
      {{{"highway", "service"}, {"service", "parking_aisle"}}, 28, 0, false, 3 << 3},
      {{{"highway", "track"}}, 29, 0, false, (1 << 3) | 0x80},
      {{{"highway", "pedestrian"}}, 30, 0, false, 9 << 3},
      {{{"route", "ferry"}}, 26, 0, false, (1 << 3) | 1},
      {{{"highway", "residential"}, {"motor_vehicle", "no"}}, 18, 3, false, 1 << 3},
  };
  for (auto const & c : cases) {
    auto const style = ClassifyRoad(c.tags);
    // ASSERT ends the test at the first tag set that is not recognised as a road, because the
    // checks below dereference the optional.
    ASSERT_TRUE(style.has_value()) << c.tags.Get("highway");
    EXPECT_EQ(style->roadClass, c.roadClass) << c.tags.Get("highway");
    EXPECT_EQ(style->direction, c.direction) << c.tags.Get("highway");
    EXPECT_EQ(style->reverse, c.reverse) << c.tags.Get("highway");
    EXPECT_EQ(style->roadWord, c.roadWord) << c.tags.Get("highway");
  }
  // Non-motor ways, unfinished roads and unknown highway values must all give no style; the empty
  // optional converts to false.
  for (char const * notRoad : {"footway", "path", "cycleway", "steps", "construction", "bogus"})
    EXPECT_FALSE(ClassifyRoad(MapTags{{"highway", notRoad}})) << notRoad;
  // area=yes turns a pedestrian way, which the table above classifies as road class 30, into
  // something that is not a road.
  EXPECT_FALSE(ClassifyRoad(MapTags{{"highway", "pedestrian"}, {"area", "yes"}}));
}

TEST(Classification, MaxSpeedBridgeAndAbsurdValues) {
  struct {
    char const * text;
    int kmh;  // 0: not a speed
  } const speeds[] = {{"50", 50}, {"30 mph", 48}, {"walk", 10}, {"none", 0}, {"signals", 0},
                      {"-20", 0}, {"99999999999", 0}, {"", 0}, {"70;50", 70}};
  // value_or(0) folds a rejected text into 0, so one expected column covers both parsed and
  // rejected inputs. For example, "30 mph" gives 30 × 1.609 ≈ 48.3, expected as 48. "70;50" keeps
  // the first value, and negative or overflowing numbers are rejected.
  for (auto const & s : speeds) {
    auto const v = compiler::ParseMaxSpeed(s.text);
    EXPECT_EQ(v.value_or(0), s.kmh) << s.text;
  }
  auto const fast = ClassifyRoad(MapTags{{"highway", "motorway"}, {"maxspeed", "300"}, {"bridge", "yes"}});
  ASSERT_TRUE(fast);
  // 300 km/h would need 30 tens, so the segment speed is clamped.
  EXPECT_EQ(fast->speedTens, 15);  // the format's largest segment speed
  EXPECT_TRUE(fast->raised);
  // The style is dereferenced unchecked because a primary highway is always a road in the table
  // above; bridge=no must leave the raised flag clear.
  EXPECT_FALSE(ClassifyRoad(MapTags{{"highway", "primary"}, {"bridge", "no"}})->raised);
}

TEST(Classification, FeatureClassesOfAreasAndLines) {
  struct {
    MapTags tags;
    int area;  // 0: none
    int line;
  } const cases[] = {
      {{{"natural", "water"}}, 42, 0},
      {{{"natural", "water"}, {"water", "river"}}, 38, 0},
      {{{"landuse", "forest"}}, 165, 0},
      {{{"natural", "wood"}}, 165, 0},
      {{{"leisure", "park"}}, 164, 0},
      {{{"landuse", "grass"}}, 166, 0},
      {{{"landuse", "cemetery"}}, 167, 0},
      {{{"landuse", "residential"}}, 187, 0},
      {{{"landuse", "industrial"}}, 171, 0},
      {{{"building", "yes"}}, 170, 0},
      {{{"building", "no"}}, 0, 0},
      {{{"place", "island"}}, 182, 0},
      {{{"waterway", "river"}}, 0, 33},
      {{{"waterway", "stream"}}, 0, 36},
      {{{"railway", "rail"}}, 0, 49},
      {{{"railway", "rail"}, {"tunnel", "yes"}}, 0, 0},
      {{{"boundary", "administrative"}, {"admin_level", "2"}}, 0, 65},
      {{{"boundary", "administrative"}, {"admin_level", "6"}}, 0, 66},
      {{{"boundary", "administrative"}, {"admin_level", "8"}}, 0, 144},
      {{{"boundary", "administrative"}, {"admin_level", "x"}}, 0, 0},
  };
  // Both classifiers run on every tag set, so each row also checks that the other one declines: a
  // water polygon must give no line class, and a river waterway no area class.
  for (auto const & c : cases) {
    auto const a = compiler::ClassifyArea(c.tags);
    auto const l = compiler::ClassifyLine(c.tags);
    EXPECT_EQ(a ? a->featureClass : 0, c.area);
    EXPECT_EQ(l ? l->featureClass : 0, c.line);
  }
  // A hole cut in a water area gets class 182, the same class that place=island gives as an area.
  EXPECT_EQ(compiler::HoleClass(*compiler::ClassifyArea(MapTags{{"natural", "water"}})), 182);
}

TEST(Classification, PoiTypeNumbersFollowTheTypeTable) {
  // MapTypeNumber turns a 16-bit type code into the number stored in the map; a code ending in 00
  // is a category and gives 0.
  EXPECT_EQ(compiler::MapTypeNumber(0x1101), 1);
  EXPECT_EQ(compiler::MapTypeNumber(0x4601), 165);
  EXPECT_EQ(compiler::MapTypeNumber(0x4603), 167);
  EXPECT_EQ(compiler::MapTypeNumber(0x5408), 216);
  EXPECT_EQ(compiler::MapTypeNumber(0x1100), 0);  // a category, no type
  struct {
    MapTags tags;
    std::uint16_t code;
  } const cases[] = {
      {{{"amenity", "restaurant"}}, 0x1101},
      {{{"amenity", "restaurant"}, {"cuisine", "pizza"}}, 0x1103},
      {{{"amenity", "fuel"}}, 0x2501},
      {{{"amenity", "fuel"}, {"brand", "mol"}}, 0x2503},
      {{{"amenity", "fuel"}, {"brand", "Shell"}}, 0x2505},
      {{{"amenity", "place_of_worship"}, {"religion", "jewish"}}, 0x4503},
      {{{"amenity", "place_of_worship"}}, 0x4505},
      {{{"shop", "bakery"}}, 0x3102},
      {{{"shop", "no"}}, 0},
      {{{"religion", "christian"}}, 0},
      {{{"amenity", "pharmacy"}}, 0x4202},
      {{{"tourism", "hotel"}}, 0x2201},
  };
  // ClassifyPoi returns the stored number, not the code, so each expected code goes through
  // MapTypeNumber. Rows with code 0 (shop=no, or a religion without a place of worship) compare
  // against whatever MapTypeNumber(0) returns.
  for (auto const & c : cases)
    EXPECT_EQ(compiler::ClassifyPoi(c.tags), compiler::MapTypeNumber(c.code)) << c.code;
}

TEST(Classification, PlacesAndLanguages) {
  struct {
    MapTags tags;
    int type;
    int kind;
  } const places[] = {
      {{{"place", "city"}, {"capital", "yes"}}, 165, 1}, {{{"place", "city"}}, 166, 1},
      {{{"place", "town"}}, 167, 1},  {{{"place", "village"}}, 170, 1},
      {{{"place", "suburb"}}, 169, 2}, {{{"place", "quarter"}}, 169, 3},
      {{{"place", "neighbourhood"}}, 169, 4},
  };
  for (auto const & p : places) {
    auto const s = compiler::ClassifyPlace(p.tags);
    // Stops the test here, since the fields of an empty optional cannot be read below.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, p.type);
    EXPECT_EQ(s->kind, p.kind);
  }
  EXPECT_FALSE(compiler::ClassifyPlace(MapTags{{"place", "ocean"}}));
  // Each language sits in the group whose code page holds its letters.
  struct {
    char const * osm;
    int group;
  } const languages[] = {{"hu", 2}, {"de", 1}, {"en", 1}, {"fr", 1}, {"ca", 1}, {"cs", 2},
                         {"pl", 2}, {"ru", 5}, {"el", 7}, {"lt", 3}};
  for (auto const & l : languages) {
    std::uint8_t const code = compiler::LanguageCode(l.osm);
    // A zero code means an unknown language, so the group check would be meaningless.
    ASSERT_NE(code, 0) << l.osm;
    EXPECT_EQ(compiler::CharsetGroup(code), l.group) << l.osm;
  }
  EXPECT_EQ(compiler::LanguageCode("hu"), 67);
  EXPECT_EQ(compiler::LanguageCode("xx"), 0);
  // ScriptLanguage judges from the letters alone and uses a different scale from LanguageCode. A
  // Hungarian name gives 2 here, not 67.
  EXPECT_EQ(compiler::ScriptLanguage("Andorra la Vella"), 1);
  EXPECT_EQ(compiler::ScriptLanguage("Szőlő utca"), 2);
  EXPECT_EQ(compiler::ScriptLanguage("Москва"), 4);
  EXPECT_EQ(compiler::ScriptLanguage("Αθήνα"), 3);
  // A typographic apostrophe does not make a Catalan name Greek.
  EXPECT_EQ(compiler::ScriptLanguage("l’Aldosa de Canillo"), 1);
}

TEST(Classification, NamesFromTagsPutThePrimaryNameFirst) {
  // name and name:hu carry the same text, so they collapse into one entry tagged 67. name:xx is
  // dropped because LanguageCode("xx") is 0, which leaves three names.
  MapTags tags{{"name", "Duna"}, {"name:hu", "Duna"}, {"name:en", "Danube"}, {"name:de", "Donau"},
               {"name:xx", "ignored"}};
  compiler::Names const names = compiler::NamesFromTags(tags);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], (compiler::Name{"Duna", 67}));
  EXPECT_EQ(names[1], (compiler::Name{"Danube", 21}));
  EXPECT_EQ(names[2], (compiler::Name{"Donau", 20}));
  // Without a twin tag the default language holds when its letters fit, else the letters decide.
  EXPECT_EQ(compiler::NamesFromTags(MapTags{{"name", "Kossuth utca"}}, 67)[0].language, 67);
  // With no default language, the script scale decides: plain Latin letters give 1, the same value
  // as ScriptLanguage("Andorra la Vella").
  EXPECT_EQ(compiler::NamesFromTags(MapTags{{"name", "Kossuth utca"}})[0].language, 1);
  EXPECT_EQ(compiler::NamesFromTags(MapTags{{"name", "Москва"}}, 67)[0].language, 4);
  // An empty name yields no entry at all rather than an empty one.
  EXPECT_TRUE(compiler::NamesFromTags(MapTags{{"name", ""}}).empty());
}

}  // namespace
