// Writer -> reader round trips on generated cells, and every truncation of a written cell.
#include <gtest/gtest.h>

#include <algorithm>

#include "mapdb/area_iterator.hpp"
#include "mapdb/extra_route_data.hpp"
#include "mapdb/map_writer.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "mapdb/generated_cell.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace mapdb;
using testing_support::GenerateCell;
using testing_support::GeneratedCellOptions;

// If encoding fails, this records a non-fatal failure with the error text and returns what bytes
// there are.
std::vector<std::byte> Encode(CellData const & desc) {
  std::vector<std::byte> bytes;
  std::string error;
  EXPECT_TRUE(EncodeCell(desc, bytes, error)) << error;
  return bytes;
}

// The iterator yields roads in the order they were written, and each one is checked field by field
// against the description. Class 7 and sub-tile 3 are sample entries from the two tables. 4096
// shape points is far above the generator's maximum of 30 segments with 6 points each.
void ExpectRoadsMatch(QuilGridCell const & cell, CellData const & desc) {
  RouteBlockData const & r = *desc.route;
  RoadIterator it;
  ASSERT_TRUE(it.Begin(cell));
  ASSERT_EQ(it.Count(), static_cast<int>(r.roads.size()));
  EXPECT_EQ(it.ClassSpeedKmh(7), (*r.classSpeeds)[7]);
  EXPECT_EQ(it.FirstRoadOfSubTile(3), (*r.firstRoadOfSubTile)[3]);
  std::vector<MapPoint> shape(4096);
  RoadRecord road;
  for (std::size_t k = 0; k < r.roads.size(); ++k) {
    SCOPED_TRACE("road " + std::to_string(k));
    RoadData const & want = r.roads[k];
    ASSERT_TRUE(it.Next(road, shape));
    EXPECT_EQ(road.group, want.group);
    EXPECT_EQ(road.RoadClass(), want.roadClass);
    EXPECT_EQ(road.Direction(), want.direction);
    EXPECT_EQ(road.valueA, want.valueA);
    EXPECT_EQ(road.valueB, want.valueB);
    EXPECT_EQ(road.valueX, want.valueX);
    EXPECT_EQ(road.streetLabel, want.streetLabel);
    // A non-zero roadWordD reads back with 0xD800 ORed in, and zero stays zero.
    EXPECT_EQ(road.roadWordD, want.roadWordD == 0 ? 0 : 0xD800 | want.roadWordD);
    ASSERT_EQ(road.nodeCount, static_cast<int>(want.nodes.size()));
    std::vector<MapPoint> wantShape;
    std::uint16_t firstNumber = kNoIndex;
    for (std::size_t i = 0; i < want.nodes.size(); ++i) {
      // The description stores node indices into r.nodes, so the expected position is ToMap of
      // that node's stored coordinates.
      NodeXY const n = r.nodes[want.nodes[i]];
      EXPECT_EQ(road.nodes[i].index, want.nodes[i]);
      EXPECT_EQ(road.nodes[i].position, cell.ToMap(n.x, n.y));
      // The last node has no segment after it, so the segment checks stop there.
      if (i + 1 == want.nodes.size()) break;
      SegmentData const & s = want.segments[i];
      RoadSegment const & got = road.segments[i];
      EXPECT_EQ(got.leftSettlement, s.leftSettlement);
      EXPECT_EQ(got.leftPart, s.leftPart);
      // When rightSameAsLeft is set, the right settlement reads back as the left one.
      EXPECT_EQ(got.rightSettlement, s.rightSameAsLeft ? s.leftSettlement : s.rightSettlement);
      EXPECT_EQ(got.leftZip, s.leftZip);
      EXPECT_EQ(got.rightZip, s.rightZip);
      EXPECT_EQ(got.roadNumber, s.roadNumber);
      EXPECT_EQ(got.e, s.e);
      EXPECT_EQ(got.f, s.f);
      // A stored speed of 0 reads back as the road's class speed from classSpeeds.
      EXPECT_EQ(got.speedKmh, s.speedKmh != 0 ? s.speedKmh : (*r.classSpeeds)[want.roadClass]);
      // roadNumberLabel must be the first segment roadNumber that is neither kNoIndex nor 0.
      if (firstNumber == kNoIndex && s.roadNumber != kNoIndex && s.roadNumber != 0)
        firstNumber = s.roadNumber;
      // firstShape is the number of shape points in earlier segments, so all nodes index one
      // shared buffer. For example, segments with 2 and 3 points give firstShape 0 and 2, and a
      // shapeCount of 5.
      EXPECT_EQ(road.nodes[i].shapeCount, s.shape.size());
      EXPECT_EQ(road.nodes[i].firstShape, wantShape.size());
      for (StoredPoint p : s.shape) wantShape.push_back(cell.ToMap(p.x, p.y));
      EXPECT_GT(road.nodes[i].lengthM, 0) << "segment " << i;
    }
    EXPECT_EQ(road.roadNumberLabel, firstNumber);
    ASSERT_EQ(road.shapeCount, wantShape.size());
    EXPECT_TRUE(std::equal(wantShape.begin(), wantShape.end(), shape.begin()));
    // Each side is either absent (valid false) or holds the whole list of house numbers in order.
    for (auto [side, wantSide] : {std::pair{&road.left, &want.left}, {&road.right, &want.right}}) {
      ASSERT_EQ(side->valid, wantSide->has_value());
      if (!side->valid) continue;
      ASSERT_EQ(side->count, (*wantSide)->size());
      EXPECT_TRUE(std::equal((*wantSide)->begin(), (*wantSide)->end(), side->values.begin()));
    }
  }
  EXPECT_FALSE(it.Next(road, shape));
  // Extra route data is decoded straight from the cell, apart from the road iterator.
  ExtraRouteData const extra = DecodeExtraRouteData(cell);
  EXPECT_EQ(extra.borderNodes, r.extra->borderNodes);
  EXPECT_EQ(extra.value, r.extra->value);
  EXPECT_EQ(extra.rules, r.extra->rules);
}

// The expected bounds grow from MapRect::Empty() over every point, so they match only if the
// decoder covers all points. After the last area, Decode must fail.
void ExpectAreasMatch(QuilGridCell const & cell, std::vector<AreaData> const & areas) {
  AreaIterator it;
  ASSERT_TRUE(it.Begin(cell));
  std::vector<MapPoint> points(kAreaDrawCapacity);
  AreaRecord area;
  for (std::size_t k = 0; k < areas.size(); ++k) {
    SCOPED_TRACE("area " + std::to_string(k));
    ASSERT_TRUE(it.Decode(area, points));
    EXPECT_EQ(area.featureClass, areas[k].featureClass);
    EXPECT_EQ(area.names, areas[k].names);
    EXPECT_EQ(area.value, areas[k].value);
    ASSERT_EQ(area.pointCount, areas[k].points.size());
    MapRect bounds = MapRect::Empty();
    for (std::size_t i = 0; i < area.pointCount; ++i) {
      MapPoint const want = cell.ToMap(areas[k].points[i].x, areas[k].points[i].y);
      ASSERT_EQ(points[i], want) << i;
      bounds.Extend(want);
    }
    EXPECT_EQ(area.bounds, bounds);
  }
  EXPECT_FALSE(it.Decode(area, points));
}

// Keeps ASCII digits only, so "+36 1-234" gives "361234".
std::string Digits(std::string_view text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Text code 0 maps to name and also checks nameClass, code 2 maps to text2, and any other code
// maps to houseNumber. The generator adds at most one phone, so each phone is compared with phone1
// with the digits stripped out. A leading plus must match ph.plus.
void ExpectPointsMatch(QuilGridCell const & cell, PointBlockData const & desc) {
  PointIterator it;
  ASSERT_TRUE(it.Begin(cell));
  ASSERT_EQ(it.Count(), static_cast<int>(desc.points.size()));
  PointRecord p;
  for (std::size_t k = 0; k < desc.points.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    PointData const & want = desc.points[k];
    ASSERT_TRUE(it.Decode(p));
    EXPECT_EQ(p.position, cell.ToMap(want.position.x, want.position.y));
    EXPECT_EQ(p.p, want.p);
    EXPECT_EQ(p.q, want.q);
    EXPECT_EQ(p.settlement, want.settlement);
    EXPECT_EQ(p.zip, want.zip);
    EXPECT_EQ(p.name1, want.name1);
    EXPECT_EQ(p.type, want.type);
    EXPECT_EQ(p.street, want.street);
    for (PointTextData const & t : want.texts) {
      PointText const & got = t.code == 0 ? p.name : t.code == 2 ? p.text2 : p.houseNumber;
      EXPECT_EQ(got.View(), t.text) << "code " << t.code;
      if (t.code == 0) {
        EXPECT_EQ(p.nameClass, t.nameClass);
      }
    }
    for (PhoneData const & ph : want.phones) {
      EXPECT_EQ(Digits(p.phone1.View()), ph.digits);
      EXPECT_EQ(p.phone1.View().starts_with('+'), ph.plus);
    }
    // A non-negative houseNumberValue must read back as its decimal text.
    if (want.houseNumberValue >= 0) {
      EXPECT_EQ(p.houseNumber.View(), std::to_string(want.houseNumberValue));
    }
  }
  EXPECT_FALSE(it.Decode(p));
}

class CellRoundTrip : public testing::TestWithParam<GeneratedCellOptions> {};

// The 333 filler bytes check that block offsets are taken from the cell's start. filePosition must
// record 333. Every block flag must be set, and kText only when the description has text. rect
// spans centre ± 65536 on both axes.
TEST_P(CellRoundTrip, DecodesWhatWasEncoded) {
  CellData const desc = GenerateCell(GetParam());
  auto const bytes = Encode(desc);
  // The cell sits behind some other bytes: block offsets are relative to the header.
  std::vector<std::byte> file(333, std::byte{0x5A});
  file.insert(file.end(), bytes.begin(), bytes.end());
  MemoryCellSource source(file);
  ASSERT_TRUE(source.Seek(333));
  QuilGridCell cell;
  ASSERT_TRUE(ReadCell(source, cell));
  std::uint32_t const all = cell_flags::kHeader | cell_flags::kRouteHeader | cell_flags::kRoads |
                            cell_flags::kHouseNumbers | cell_flags::kExtraRoute |
                            cell_flags::kBackground | cell_flags::kPointPart1 |
                            cell_flags::kPointPart2 | (desc.text ? cell_flags::kText : 0);
  EXPECT_EQ(cell.flags, all);
  EXPECT_EQ(cell.filePosition, 333u);
  EXPECT_EQ(cell.rect, (MapRect{desc.centerX - 65536, desc.centerY - 65536, desc.centerX + 65536,
                                desc.centerY + 65536}));
  std::int64_t const charged = static_cast<std::int64_t>(cell.text.size()) +
                               (cell.nodeCount + 4) * 4 + cell.roadStreamSize +
                               cell.houseStreamSize + cell.extraRouteSize + cell.backgroundSize +
                               cell.pointSize1 + cell.pointSize2;
  EXPECT_EQ(cell.bytesAllocated, charged);
  ExpectRoadsMatch(cell, desc);
  ExpectAreasMatch(cell, *desc.background);
  ExpectPointsMatch(cell, *desc.points);
  // UnloadCell must bring the flags and the counted bytes back to zero.
  UnloadCell(cell);
  EXPECT_EQ(cell.flags, 0u);
  EXPECT_EQ(cell.bytesAllocated, 0);
}

// The parameter sets are: the defaults, step 1, 300 roads, no text, and 200 areas with step 16.
INSTANTIATE_TEST_SUITE_P(Generated, CellRoundTrip,
                         testing::Values(GeneratedCellOptions{},
                                         GeneratedCellOptions{.seed = 2, .step = 1},
                                         GeneratedCellOptions{.roads = 300, .seed = 3},
                                         GeneratedCellOptions{.seed = 4, .withText = false},
                                         GeneratedCellOptions{.areas = 200, .seed = 5, .step = 16}));

// Skipping 17 roads and then copying the iterator must leave both copies yielding the same 18th
// road. Nth(17) on a fresh iterator must reach that road too. Area 4 and point 7 reached through
// Nth must match the description, and their name texts must match what EntryText resolves.
TEST(CellRoundTripNth, NthAndSavedPositionsGiveTheSameRecords) {
  CellData const desc = GenerateCell({.roads = 30, .areas = 10, .points = 10, .seed = 9});
  auto const bytes = Encode(desc);
  MemoryCellSource source(bytes);
  QuilGridCell cell;
  ASSERT_TRUE(ReadCell(source, cell));
  std::vector<MapPoint> a(4096), b(4096);
  RoadIterator it;
  ASSERT_TRUE(it.Begin(cell));
  RoadRecord first, again;
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(it.Skip(first));
  RoadIterator saved = it;  // state copied by value
  ASSERT_TRUE(it.Next(first, a));
  ASSERT_TRUE(saved.Next(again, b));
  EXPECT_EQ(first.header, again.header);
  EXPECT_EQ(first.left.valid, again.left.valid);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + first.shapeCount, b.begin()));
  RoadIterator other;
  ASSERT_TRUE(other.Begin(cell));
  ASSERT_TRUE(other.Nth(17, again, b));
  EXPECT_EQ(again.nodes[1].position, first.nodes[1].position);
  EXPECT_EQ(again.right.count, first.right.count);

  AreaIterator areas;
  AreaRecord area;
  ASSERT_TRUE(areas.Begin(cell));
  ASSERT_TRUE(areas.Nth(4, area, a));
  EXPECT_EQ(area.pointCount, (*desc.background)[4].points.size());
  EXPECT_EQ(area.nameTexts[0], EntryText(cell, 4, area.names[0]).text);
  PointIterator points;
  PointRecord point;
  ASSERT_TRUE(points.Begin(cell));
  ASSERT_TRUE(points.Nth(7, point));
  EXPECT_EQ(point.position, cell.ToMap(desc.points->points[7].position.x,
                                       desc.points->points[7].position.y));
  EXPECT_EQ(point.settlementName, EntryText(cell, 1, point.settlement).text);
}

// Every prefix of a written cell: the header fails or blocks stay unloaded; the decoders run
// over whatever loaded without reading outside a buffer (the sanitizers watch).
TEST(CellTruncation, EveryCutFailsCleanly) {
  CellData const desc = GenerateCell({.roads = 6, .areas = 4, .points = 4, .nodes = 20, .seed = 11});
  auto const bytes = Encode(desc);
  platform::MessageBoxCapture boxes;
  std::vector<MapPoint> shape(64);
  // Cuts run from 0 bytes to one short of the whole cell. The header loads exactly when at least
  // kCellHeaderSize bytes remain. Each decoder then runs until it stops. No cut may show a message
  // box, as the check after the loop requires.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    MemoryCellSource source(std::span<std::byte const>(bytes).first(cut));
    QuilGridCell cell;
    bool const header = ReadCell(source, cell);
    EXPECT_EQ(header, cut >= kCellHeaderSize);
    EXPECT_FALSE(cell.Has(cell_flags::kPointPart2)) << cut;  // the last stream is cut
    RoadIterator roads;
    RoadRecord road;
    if (roads.Begin(cell))
      while (roads.Next(road, shape)) {}
    AreaIterator areas;
    AreaRecord area;
    if (areas.Begin(cell))
      while (areas.Decode(area, shape)) {}
    PointIterator points;
    PointRecord point;
    if (points.Begin(cell))
      while (points.Decode(point)) {}
    UnloadCell(cell);
    EXPECT_EQ(cell.bytesAllocated, 0);
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
