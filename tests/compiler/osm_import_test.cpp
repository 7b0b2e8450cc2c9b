/*
 * Feeds a small hand-written OSM document through ImportOsmFile and checks each kind of record it
 * picks out: roads, addresses with interpolation, a turn restriction, a place, a POI and a
 * multipolygon area. The same data then goes through BuildCells, to check that the house-number
 * range and the restriction reach the detailed cell.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_device.hpp"
#include "tools/compiler/cell_builder.hpp"
#include "tools/compiler/osm_import.hpp"

namespace {

using namespace compiler;

// One document with what the reader must pick out: a street split at a junction, an address
// interpolation along it, a turn restriction, a settlement, a POI and a multipolygon lake.
constexpr char kDocument[] = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
 <node id="1" version="1" lat="47.41" lon="19.01"/>
 <node id="2" version="1" lat="47.41" lon="19.02"/>
 <node id="3" version="1" lat="47.41" lon="19.03"/>
 <node id="4" version="1" lat="47.42" lon="19.02"/>
 <node id="10" version="1" lat="47.4102" lon="19.011"><tag k="addr:street" v="Fő utca"/><tag k="addr:housenumber" v="1"/><tag k="addr:postcode" v="2000"/></node>
 <node id="11" version="1" lat="47.4102" lon="19.019"><tag k="addr:street" v="Fő utca"/><tag k="addr:housenumber" v="11/A"/><tag k="addr:postcode" v="2000"/></node>
 <node id="20" version="1" lat="47.415" lon="19.015"><tag k="place" v="town"/><tag k="name" v="Kőszirt"/><tag k="name:de" v="Steinfels"/></node>
 <node id="21" version="1" lat="47.411" lon="19.025"><tag k="amenity" v="pharmacy"/><tag k="name" v="Patika"/><tag k="phone" v="+36 26 555 1234"/></node>
 <node id="30" version="1" lat="47.43" lon="19.01"/>
 <node id="31" version="1" lat="47.43" lon="19.02"/>
 <node id="32" version="1" lat="47.44" lon="19.02"/>
 <node id="33" version="1" lat="47.44" lon="19.01"/>
 <way id="100" version="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="residential"/><tag k="name" v="Fő utca"/></way>
 <way id="101" version="1"><nd ref="2"/><nd ref="3"/><tag k="highway" v="residential"/><tag k="name" v="Fő utca"/><tag k="oneway" v="-1"/></way>
 <way id="102" version="1"><nd ref="2"/><nd ref="4"/><tag k="highway" v="secondary"/><tag k="ref" v="1111"/></way>
 <way id="103" version="1"><nd ref="10"/><nd ref="11"/><tag k="addr:interpolation" v="odd"/></way>
 <way id="104" version="1"><nd ref="30"/><nd ref="31"/><nd ref="32"/></way>
 <way id="105" version="1"><nd ref="32"/><nd ref="33"/><nd ref="30"/></way>
 <relation id="200" version="1"><member type="way" ref="100" role="from"/><member type="node" ref="2" role="via"/><member type="way" ref="102" role="to"/><tag k="type" v="restriction"/><tag k="restriction" v="no_left_turn"/></relation>
 <relation id="201" version="1"><member type="way" ref="104" role="outer"/><member type="way" ref="105" role="outer"/><tag k="type" v="multipolygon"/><tag k="natural" v="water"/><tag k="name" v="Tó"/></relation>
</osm>
)";

TEST(OsmImport, ReadsRoadsAddressesRestrictionsPlacesPoisAndMultipolygons) {
  testing_support::TempDevice device;
  auto const path = (device.WorkingDirectory() / "in.osm").string();
  std::ofstream(path) << kDocument;
  OsmData data;
  Summary summary;
  std::string error;
  ASSERT_TRUE(ImportOsmFile(path, data, summary, error, {}, LanguageCode("hu"))) << error;
  // Counters include every element read: the tagged address, place and POI nodes, and the
  // interpolation and multipolygon member ways that do not become roads.
  EXPECT_EQ(summary.nodes, 12u);
  EXPECT_EQ(summary.ways, 6u);
  EXPECT_EQ(summary.relations, 2u);
  // Only ways 100, 101 and 102 carry a highway tag, and they keep document order.
  ASSERT_EQ(data.roads.size(), 3u);
  // oneway=-1 is stored reversed and one-way along the stored order.
  EXPECT_EQ(data.roads[1].nodes.front().id, 3);
  EXPECT_EQ(data.roads[1].style.direction, kDirectionForward);
  // The untagged name takes the default language passed in; the classification tests show that
  // LanguageCode("hu") is 67.
  EXPECT_EQ(data.roads[0].names, (Names{{"Fő utca", 67}}));
  EXPECT_EQ(data.roads[2].ref, "1111");
  // The interpolation fills 3, 5, 7, 9 between 1 and 11.
  std::vector<std::uint32_t> numbers;
  for (auto const & a : data.addresses) numbers.push_back(a.number);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 3, 5, 7, 9, 11}));
  ASSERT_EQ(data.restrictions.size(), 1u);
  EXPECT_EQ(data.restrictions[0].from, 100);
  EXPECT_EQ(data.restrictions[0].viaNode, 2);
  EXPECT_EQ(data.restrictions[0].to, 102);
  ASSERT_EQ(data.places.size(), 1u);
  EXPECT_EQ(data.places[0].names, (Names{{"Kőszirt", 67}, {"Steinfels", 20}}));
  ASSERT_EQ(data.pois.size(), 1u);
  EXPECT_EQ(data.pois[0].type, MapTypeNumber(0x4202));
  EXPECT_EQ(data.pois[0].phone, "+36 26 555 1234");
  ASSERT_EQ(data.areas.size(), 1u);
  EXPECT_EQ(data.areas[0].style.featureClass, 42);
  // Ways 104 and 105 join into the ring 30-31-32-33; the closing node is not stored twice, which
  // gives four points.
  EXPECT_EQ(data.areas[0].outer.size(), 4u);
  EXPECT_EQ(data.areas[0].names, (Names{{"Tó", 67}}));

  CellMap const cells = BuildCells(data, summary);
  CellModel const & cell = cells.at(DetailedTileOf(data.roads[0].nodes[0].position));
  bool numbered = false;
  for (auto const & r : cell.roads)
    if (r.wayId == 100) {
      // All six addresses lie just north of way 100, which runs west to east, so they go to its
      // left side as one range from 1 to 11.
      EXPECT_EQ(r.left.numbers, (std::vector<HouseRange>{{1, 11}}));
      EXPECT_EQ(r.left.postcode, "2000");
      numbered = true;
    }
  EXPECT_TRUE(numbered);
  EXPECT_EQ(cell.rules.size(), 1u);
}

}  // namespace
