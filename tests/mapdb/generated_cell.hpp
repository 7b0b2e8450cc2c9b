/*
 * Builds a repeatable CellData from GeneratedCellOptions. A single mt19937 seeded with o.seed
 * makes every choice, so within one standard library the same options always give the same cell.
 * Text tables come first when withText is set, then route nodes, class speeds and the sub-tile
 * table, then roads with their segments, shapes and house numbers, then extra route data, areas
 * and points. Roads, areas and points hold indices into the text tables and the node list built
 * before them. Adding, removing or reordering any uni call shifts every later draw, so it changes
 * the cells behind every seed the tests use.
 */
#pragma once
// Deterministic generated cells for round trips and benchmarks: every table, road attributes,
// shape runs of every form, house numbers, areas and points with texts.

#include <cstdint>
#include <random>
#include <string>

#include "mapdb/map_writer.hpp"

namespace testing_support {

struct GeneratedCellOptions {
  int roads = 40;
  int areas = 30;
  int points = 20;
  int nodes = 200;
  std::uint32_t seed = 1;
  bool withText = true;
  std::uint8_t step = 4;
  std::int32_t centerX = 0x01280000;  // 18.5 degrees
  std::int32_t centerY = 0x02F40000;  // 47.25 degrees
};

inline mapdb::CellData GenerateCell(GeneratedCellOptions const & o) {
  using namespace mapdb;
  std::mt19937 rng(o.seed);
  // Both bounds are inclusive, and a fresh distribution is made on each call, so all the draws
  // share only the engine state.
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Each of the n chars is a byte in 0xE1..0xF5 about one time in four, and a lowercase ASCII
  // letter otherwise, so names mix single bytes above 0x7F with plain letters.
  auto word = [&](int n) {
    std::string w;
    for (int i = 0; i < n; ++i) w += static_cast<char>(uni(0, 3) == 0 ? 0xE1 + uni(0, 20) : 'a' + uni(0, 25));
    return w;
  };
  CellData cell;
  cell.centerX = o.centerX;
  cell.centerY = o.centerY;
  cell.halfSize = 2;
  cell.step = o.step;
  int const settlements = 6;
  int const parts = 6;
  int const zips = 5;
  int const streets = 20;
  int const numbers = 6;
  if (o.withText) {
    TextBlockData t;
    t.languages = {34, 67, 255, 0, 255, 255, 255, 255};
    // The two empty entries at the start of table 0 make settlements sit at indices 2..7, which
    // the 2 + uni(0, settlements - 1) draws for towns and point settlements rely on. Parts follow
    // at 2 + settlements = 8..13.
    t.tables[0].push_back({"", 0, 0, 0});
    t.tables[0].push_back({"", 0, 0, 0});
    for (int i = 0; i < settlements; ++i) t.tables[0].push_back({"Town" + word(4), 0, 1, 0});
    for (int i = 0; i < parts; ++i) t.tables[0].push_back({"Part" + word(3), 0, 2, 0});
    for (int i = 0; i < 3; ++i) t.tables[1].push_back({word(5), 1, 0, 0});
    // Zip texts are 1000, 1011, 1022, 1033 and 1044, at indices 0..4, which uni(0, zips - 1)
    // reaches.
    for (int i = 0; i < zips; ++i) t.tables[2].push_back({std::to_string(1000 + i * 11), 0, 0, 0});
    for (int i = 0; i < 10; ++i) t.tables[3].push_back({word(uni(3, 20)), 0, 3, 0});
    // These two entries land at indices 10 and 11 of table 3, the top of the uni(0, 11) range used
    // for area names and point name1.
    t.tables[3].push_back({"Duna", 0, 0, 1});
    t.tables[3].push_back({"Donau", 1, 0, 2});
    t.companions = {{"utca", 2}, {"út", 1}, {"tér", 2}, {"x", 5}};
    // Street labels take indices 0..19. "Fő|utca" follows at index 20 (== streets), which uni(0,
    // streets) can also pick. The number labels then fill 21..26, which is why numberBase is
    // streets + 1.
    for (int i = 0; i < streets; ++i)
      t.labels.push_back({word(uni(3, 12)), 0, static_cast<std::uint8_t>(uni(0, 3))});
    t.labels.push_back({"Fő|utca", 0, 30});
    for (int i = 0; i < numbers; ++i)
      t.labels.push_back({std::to_string(uni(1, 899)), 0, 28});
    cell.text = t;
  }
  auto const streetBase = 0;
  auto const numberBase = streets + 1;

  RouteBlockData r;
  // Node coordinates stay within ±8000, and every road picks its node indices from this list.
  for (int i = 0; i < o.nodes; ++i)
    r.nodes.push_back({static_cast<std::int16_t>(uni(-8000, 8000)),
                       static_cast<std::int16_t>(uni(-8000, 8000))});
  std::array<std::uint8_t, 32> speeds{};
  // Class c gets 10 * (c % 15 + 1) km/h. For example, class 7 gets 80, class 15 gets 10 and class
  // 16 gets 20. Class 0 stays 0 and is never drawn for a road.
  for (int c = 1; c < 32; ++c) speeds[c] = static_cast<std::uint8_t>(10 * (c % 15 + 1));
  r.classSpeeds = speeds;
  std::array<std::int16_t, 64> first{};
  // Sub-tiles 0..7 point at roads 0..7, and all the others hold -1.
  for (int t = 0; t < 64; ++t) first[t] = static_cast<std::int16_t>(t < 8 ? t : -1);
  r.firstRoadOfSubTile = first;
  for (int k = 0; k < o.roads; ++k) {
    RoadData road;
    // The first three quarters of the roads are group 1. With 40 roads that is k < 30, and the
    // other 10 are group 2.
    road.group = k < o.roads * 3 / 4 ? 1 : 2;
    road.direction = uni(0, 2);
    road.roadClass = uni(1, 31);
    // About one road in 21 gets 9..31 nodes and the rest get 2..6. A road with n nodes gets n - 1
    // segments. Indices are drawn independently, so a road may repeat a node.
    int const n = uni(0, 20) == 0 ? uni(9, 31) : uni(2, 6);
    for (int i = 0; i < n; ++i) road.nodes.push_back(static_cast<std::uint16_t>(uni(0, o.nodes - 1)));
    if (o.withText) {
      road.valueA = static_cast<std::uint16_t>(uni(0, 0x1FFF));
      road.valueB = static_cast<std::uint16_t>(uni(0, 0x3FF));
      if (uni(0, 2) > 0) road.streetLabel = static_cast<std::uint16_t>(streetBase + uni(0, streets));
    }
    road.valueX = static_cast<std::uint16_t>(uni(0, 3) == 0 ? uni(1, 0x3FF) : 0);
    road.roadWordD = static_cast<std::uint16_t>(uni(0, 3) == 0 ? uni(1, 0x3FF) : 0);
    // Both towns fall in the settlement range 2..7 and are fixed for the whole road.
    std::uint16_t const town = static_cast<std::uint16_t>(2 + uni(0, settlements - 1));
    std::uint16_t const rightTown = static_cast<std::uint16_t>(2 + uni(0, settlements - 1));
    bool const rightSame = uni(0, 1) == 0;
    // number stays kNoIndex until a segment picks one, and later segments then keep it. e likewise
    // carries over between segments and is redrawn only one time in four.
    std::uint16_t number = kNoIndex;
    int e = uni(0, 15);
    for (int i = 0; i + 1 < n; ++i) {
      SegmentData s;
      if (o.withText) {
        s.leftSettlement = town;
        // Segment 0 never gets a part. A later segment either draws a new part in 8..13 or copies
        // the one before it.
        if (i > 0 && uni(0, 2) == 0) s.leftPart = static_cast<std::uint16_t>(2 + settlements + uni(0, parts - 1));
        else if (i > 0) s.leftPart = road.segments.back().leftPart;
        s.rightSameAsLeft = rightSame;
        if (!rightSame) s.rightSettlement = rightTown;
        s.leftZip = static_cast<std::uint16_t>(uni(0, zips - 1));
        s.rightZip = s.leftZip;
        if (number == kNoIndex && uni(0, 2) == 0) number = static_cast<std::uint16_t>(numberBase + uni(0, numbers - 1));
        s.roadNumber = number;
      }
      if (uni(0, 3) == 0) e = uni(0, 15);
      s.e = static_cast<std::uint8_t>(e);
      s.f = static_cast<std::uint8_t>(uni(0, 4) == 0 ? uni(0, 15) : 0);
      // Three segments in four keep speed 0, and the reader fills those in from the road's class
      // speed.
      s.speedKmh = static_cast<std::uint16_t>(uni(0, 3) == 0 ? uni(1, 15) * 10 : 0);
      // Each shape run starts from the segment's first node. Each step has one of four reaches.
      // Kind 1 rounds the step toward zero to a multiple of m, so with m = 3 a draw of 7 becomes
      // 6. Coordinates are clamped to ±30000.
      NodeXY prev = r.nodes[road.nodes[i]];
      int const shapes = uni(0, 6);
      StoredPoint p{prev.x, prev.y};
      for (int j = 0; j < shapes; ++j) {
        int const kind = uni(0, 3);
        int const reach = kind == 0 ? 100 : kind == 1 ? 600 : kind == 2 ? 3000 : 20000;
        int const m = kind == 1 ? uni(2, 5) : 1;
        p.x = std::clamp(p.x + uni(-reach, reach) / m * m, -30000, 30000);
        p.y = std::clamp(p.y + uni(-reach, reach) / m * m, -30000, 30000);
        s.shape.push_back(p);
      }
      road.segments.push_back(s);
    }
    // The result holds a start and an end entry for each segment. About one segment in seven gets
    // a pair tagged kTagNoNumbers. Tags up to 3 step by 2 and the others by 1. For example, start
    // 10 with step 2 and length 6 going up gives 10..16, and the next start is 18, capped at
    // 60000. Now and then the length is large, the tag is swapped for 2..5, or the next start
    // jumps to a random value.
    auto numbersFor = [&](int tag, bool down) {
      std::vector<HouseNumber> v;
      int start = uni(1, 500);
      int const step = tag <= 3 ? 2 : 1;
      for (int i = 0; i + 1 < n; ++i) {
        if (uni(0, 6) == 0) {
          v.push_back({0, kTagNoNumbers});
          v.push_back({0, kTagNoNumbers});
          continue;
        }
        int const len = uni(0, 3) == 0 ? uni(40, 9000) : uni(0, 12) * step;
        int const end = std::clamp(down ? start - len : start + len, 0, 65535);
        int const t = uni(0, 5) == 0 ? uni(2, 5) : tag;
        v.push_back({start, static_cast<std::uint8_t>(t)});
        v.push_back({end, static_cast<std::uint8_t>(t)});
        start = uni(0, 9) == 0 ? uni(0, 60000) : std::min(end + step, 60000);
      }
      return v;
    };
    // The left side gets numbers on about half the roads, always rising. The right side gets them
    // on about a third, falling half of those times.
    if (uni(0, 1) == 0) road.left = numbersFor(uni(2, 5), false);
    if (uni(0, 2) == 0) road.right = numbersFor(uni(2, 5), uni(0, 1) == 0);
    r.roads.push_back(std::move(road));
  }
  ExtraRouteData extra;
  extra.borderNodes = static_cast<std::uint16_t>(uni(0, 20));
  extra.value = 7;
  // Rule 3 always gets 0xFFFF as its third value, and the others draw three node indices.
  for (int i = 0; i < 5; ++i)
    extra.rules.push_back({static_cast<std::uint16_t>(uni(0, o.nodes - 1)),
                           static_cast<std::uint16_t>(uni(0, o.nodes - 1)),
                           static_cast<std::uint16_t>(i == 3 ? 0xFFFF : uni(0, o.nodes - 1))});
  r.extra = extra;
  cell.route = r;

  std::vector<AreaData> areas;
  for (int k = 0; k < o.areas; ++k) {
    AreaData a;
    // Three areas in four get class 5 and the rest draw 0..200.
    a.featureClass = static_cast<std::uint16_t>(uni(0, 3) == 0 ? uni(0, 200) : 5);
    if (o.withText) a.names[0] = static_cast<std::uint16_t>(uni(0, 11));
    a.value = static_cast<std::uint16_t>(uni(0, 2) == 0 ? uni(0, 8000) : 0);
    // Each point moves from the one before it by at most reach, rounded to a multiple of mult and
    // clamped to ±32000. A move that lands on the same point is dropped, so no two points in a row
    // are equal and an area has at most count + 1 points.
    StoredPoint p{uni(-20000, 20000), uni(-20000, 20000)};
    a.points.push_back(p);
    int const count = uni(0, 10) == 0 ? uni(100, 400) : uni(1, 40);
    int const reach = std::array{100, 1500, 20000}[static_cast<std::size_t>(uni(0, 2))];
    int const mult = uni(0, 2) == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      StoredPoint q{std::clamp(p.x + uni(-reach, reach) / mult * mult, -32000, 32000),
                    std::clamp(p.y + uni(-reach, reach) / mult * mult, -32000, 32000)};
      if (q == p) continue;
      a.points.push_back(q);
      p = q;
    }
    areas.push_back(std::move(a));
  }
  cell.background = areas;

  PointBlockData pts;
  for (int k = 0; k < o.points; ++k) {
    PointData p;
    // Half of the points are moved again to within ±100 of the centre.
    p.position = {uni(-30000, 30000), uni(-30000, 30000)};
    if (uni(0, 1) == 0) p.position = {uni(-100, 100), uni(-100, 100)};
    p.p = static_cast<std::uint16_t>(uni(0, 3) == 0 ? 2 : uni(0, 511));
    p.q = static_cast<std::uint16_t>(uni(0, 511));
    p.type = static_cast<std::uint16_t>(uni(0, 300));
    if (o.withText) {
      p.settlement = static_cast<std::uint16_t>(2 + uni(0, settlements - 1));
      if (uni(0, 1) == 0) p.zip = static_cast<std::uint16_t>(uni(0, zips - 1));
      if (uni(0, 1) == 0) p.name1 = static_cast<std::uint16_t>(uni(0, 11));
      if (uni(0, 1) == 0) p.street = static_cast<std::uint16_t>(uni(0, streets));
    }
    // Every point gets a code 0 text and about a third get a code 2 text. A point gets either
    // houseNumberValue (one in four) or possibly a code 6 text, never both.
    p.texts.push_back({0, uni(0, 1), word(uni(1, 30))});
    if (uni(0, 2) == 0) p.texts.push_back({2, 0, word(uni(0, 63))});
    if (uni(0, 3) == 0) p.houseNumberValue = uni(0, 2047);
    else if (uni(0, 2) == 0) p.texts.push_back({6, 0, std::to_string(uni(1, 99)) + "/B"});
    if (uni(0, 2) == 0) {
      PhoneData ph;
      ph.plus = uni(0, 1) == 0;
      ph.layout = uni(0, 31);
      // The phone number has 1..14 decimal digits, with a leading plus about half the time.
      for (int d = uni(1, 14); d > 0; --d) ph.digits += static_cast<char>('0' + uni(0, 9));
      p.phones.push_back(ph);
    }
    pts.points.push_back(std::move(p));
  }
  // This is rounded down, so 4 points give part one 2 points and 5 points also give 2.
  pts.part1Count = pts.points.size() / 2;
  cell.points = pts;
  return cell;
}

}  // namespace testing_support
