// Hand-made byte fixtures for the block decoders: the map format's own examples and its bad
// inputs.
#include <gtest/gtest.h>

#include <cstring>

#include "mapdb/area_iterator.hpp"
#include "mapdb/byte_reader.hpp"
#include "mapdb/house_numbers.hpp"
#include "mapdb/map_writer.hpp"
#include "mapdb/name_table.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace mapdb;

// Each value becomes one byte; fixtures mask with & 0xFF wherever a shifted value could exceed
// 255.
std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}

// A text block assembled by hand: entry words first, then the string pool.
struct TextFixture {
  std::vector<std::uint32_t> words;
  std::string pool;
  std::uint32_t Entry(std::string_view text, std::uint32_t low) {
    // Entry word layout as built here: bits 0-7 hold the caller's low bits, the text length starts
    // at bit 8 and the byte offset into the pool starts at bit 14. For Entry("Kossuth", 1 << 3) on
    // an empty pool, that is 8 | 7 << 8 = 0x708.
    std::uint32_t const w = low | static_cast<std::uint32_t>(text.size()) << 8 |
                            static_cast<std::uint32_t>(pool.size()) << 14;
    pool += text;
    return w;
  }
  void Install(QuilGridCell & cell) {
    cell.text.clear();
    for (std::uint32_t w : words) {
      std::byte b[4];
      // Words are copied in host byte order, four bytes each.
      std::memcpy(b, &w, 4);
      cell.text.insert(cell.text.end(), b, b + 4);
    }
    for (char c : pool) cell.text.push_back(std::byte(c));
    cell.textHeader.size = static_cast<std::uint32_t>(cell.text.size());
    // The pool starts right after the words, so poolWordOffset is the word count and each entry's
    // offset counts from the pool start.
    cell.textHeader.poolWordOffset = static_cast<std::uint32_t>(words.size());
    cell.flags |= cell_flags::kHeader | cell_flags::kText;
  }
};

QuilGridCell BaseCell() {
  QuilGridCell cell;
  cell.flags = cell_flags::kHeader;
  cell.header.step = 1;
  cell.header.magic = kCellMagic;
  // One language code per class, for 8 classes; later tests read class 0 as 34 and class 1 as 67,
  // and 255 means no language.
  cell.textHeader.languages = {34, 67, 255, 0, 255, 255, 255, 255};
  return cell;
}

// ---------------------------------------------------------------- house numbers

TEST(HouseNumbers, LeadByteSetsDirectionStepAndTag) {
  struct Case {
    int lead;
    std::vector<HouseNumber> want;
  } const cases[] = {
      // Absolute 20, then delta 3 with a pair (v, v + step).
      {0x0F, {{20, 2}, {23, 2}, {25, 2}}},
      // Bits 5-6 = 2 give tag 4 (the rule), which is also what numbers in steps of 1.
      {0x4F, {{20, 4}, {23, 4}, {24, 4}}},
      {0x8F, {{20, 2}, {17, 2}, {15, 2}}},
  };
  for (Case const & c : cases) {
    SCOPED_TRACE(c.lead);
    // Two value bytes follow the lead byte, each with its code in bits 0-2 and its value in bits
    // 3-7: code 4 is absolute 20, and code 1 is +3 with a pair. Ascending in steps of 2 that gives
    // 20, 23, 25. Tag 4 steps by 1 (24), and bit 7 counts down (17, then 15).
    auto const stream = Bytes({c.lead, 20 << 3 | 4, 3 << 3 | 1});
    std::size_t pos = 0;
    HouseNumberSide side;
    ASSERT_TRUE(DecodeHouseNumbers(stream, pos, 3, side));
    // The decoder stops after the three requested values, exactly at the end of the stream.
    EXPECT_EQ(pos, stream.size());
    ASSERT_EQ(side.count, 3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(side.values[i], c.want[i]) << i;
  }
}

TEST(HouseNumbers, WriterPicksTheLeadByteOfTheSequence) {
  struct Case {
    std::vector<HouseNumber> values;
    int lead;
  } const cases[] = {
      {{{20, 2}, {22, 2}, {24, 2}, {30, 2}}, 0x0F},
      {{{20, 4}, {21, 4}, {22, 4}, {25, 4}}, 0x4F},
      {{{20, 2}, {18, 2}, {16, 2}, {2, 2}}, 0x8F},
      {{{0, 1}, {0, 1}, {9000, 3}, {40000, 5}}, 0x2F},
  };
  for (Case const & c : cases) {
    std::vector<std::byte> out;
    std::string error;
    // Each sequence is encoded and decoded back; the lead byte shows which direction and tag the
    // writer chose.
    ASSERT_TRUE(EncodeHouseNumbers(c.values, out, error)) << error;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(static_cast<int>(out[0]), c.lead);
    std::size_t pos = 0;
    HouseNumberSide side;
    ASSERT_TRUE(DecodeHouseNumbers(out, pos, c.values.size(), side));
    EXPECT_EQ(pos, out.size());
    EXPECT_TRUE(std::equal(c.values.begin(), c.values.end(), side.values.begin()));
  }
  std::vector<std::byte> out;
  std::string error;
  // An empty value can only be written as part of an empty pair, and 70000 does not fit the 16-bit
  // absolute form.
  EXPECT_FALSE(EncodeHouseNumbers({{0, 1}, {5, 2}}, out, error));  // a lone empty value
  EXPECT_FALSE(EncodeHouseNumbers({{70000, 2}, {5, 2}}, out, error));
}

TEST(HouseNumbers, EveryByteCode) {
  // Byte codes as used here: 0 is a one-byte delta and 1 the same with a pair. 2 and 3 are those
  // with a 13-bit value over two bytes, and 4 and 5 are absolute values in one and two bytes. 6
  // counts empty pairs, and 7 is followed by a 16-bit little-endian absolute value or, with higher
  // bits set, is itself a tag-group byte.
  auto const stream = Bytes({0x0F,
                             9 << 3 | 4,                    // absolute 9
                             (300 << 3 | 2) & 0xFF, 300 >> 5,  // +300 (13 bits)
                             (7 << 3 | 3) & 0xFF, 0,        // +7, pair
                             (1000 << 3 | 5) & 0xFF, 1000 >> 5,  // absolute 1000
                             1 << 3 | 6,                    // one empty pair
                             7, 0x34, 0x12,                 // absolute 0x1234
                             7 | 1 << 3 | 3 << 5,           // next two values: tag 5
                             0 << 3 | 0, 2 << 3 | 0, 1 << 3 | 0});
  std::size_t pos = 0;
  HouseNumberSide side;
  ASSERT_TRUE(DecodeHouseNumbers(stream, pos, 11, side));
  // Trace: 9, then 9 + 300 = 309, then +7 = 316 with its pair 318, absolute 1000, two empty values
  // and 0x1234. Under tag 5, the deltas 0 and 2 give 0x1234 and 0x1236, and the third delta
  // returns to the lead byte's tag 2.
  std::vector<HouseNumber> const want = {{9, 2},    {309, 2}, {316, 2}, {318, 2},
                                         {1000, 2}, {0, 1},   {0, 1},   {0x1234, 2},
                                         {0x1234, 5}, {0x1236, 5}, {0x1237, 2}};
  ASSERT_EQ(side.count, want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(side.values[i], want[i]) << i;
}

TEST(HouseNumbers, InvalidSequencesFailWithoutReadingPastTheStream) {
  std::vector<std::vector<std::byte>> const bad = {
      Bytes({0x0E, 0x08, 0x08}),    // lead byte bits 0-2 not 7
      Bytes({0x0F, 7 | 3 << 3}),    // tag-group byte with bits 3-4 = 3
      Bytes({0x0F, 0x08}),          // ends after one of two values
      Bytes({0x0F, 0x0A}),          // two-byte code cut after its first byte
      Bytes({0x0F, 0x07, 0x01}),    // absolute u16 cut
      Bytes({}),
  };
  // Every bad stream must fail, leave the side invalid and never move pos past the end.
  for (auto const & stream : bad) {
    std::size_t pos = 0;
    HouseNumberSide side;
    EXPECT_FALSE(DecodeHouseNumbers(stream, pos, 2, side));
    EXPECT_FALSE(side.valid);
    EXPECT_LE(pos, stream.size());
  }
}

TEST(HouseNumbers, NumberAtAFraction) {
  struct Case {
    HouseNumber a, e;
    double f;
    int want;
  } const cases[] = {
      {{1, 2}, {11, 2}, 0.0, 1},   {{1, 2}, {11, 2}, 0.5, 7},  {{1, 2}, {11, 2}, 0.99, 11},
      {{1, 2}, {11, 2}, 1.0, 11},  // the formula would step to 13: stays on the segment
      {{20, 4}, {10, 4}, 0.5, 15}, {{20, 4}, {10, 4}, 1.0, 10}, {{8, 2}, {8, 2}, 0.7, 8},
  };
  // The number is interpolated on the segment's step and never passes the end number: halfway from
  // 1 to 11 gives 7, odd like both ends, and fraction 1.0 gives 11.
  for (Case const & c : cases)
    EXPECT_EQ(HouseNumberAt(c.a, c.e, c.f), c.want) << c.a.number << "->" << c.e.number << " at " << c.f;
}

// ---------------------------------------------------------------- names and labels

TEST(Labels, BarFormsAndCompanions) {
  QuilGridCell cell = BaseCell();
  TextFixture t;
  // Labels 0..2: "Fő|utca" with modes 29, 30, 31; label 3 uses companion 1; label 4 companion
  // 0 (mode 5: no combined text); label 5 a road number.
  for (int mode : {29, 30, 31}) t.words.push_back(t.Entry("F\xF5|utca", static_cast<std::uint32_t>(mode) << 3));
  t.words.push_back(t.Entry("Kossuth", 1u << 3));
  t.words.push_back(t.Entry("Rossz", 0u << 3));
  t.words.push_back(t.Entry("M7", 28u << 3));
  // Six labels start at word 0 and the companion table at word 6, so companion 0 is "x" and
  // companion 1 is "utca".
  cell.textHeader.labels = {6, 0};
  cell.textHeader.companionWordOffset = 6;
  t.words.push_back(t.Entry("x", 5u << 3));
  t.words.push_back(t.Entry("utca", 2u << 3));
  t.Install(cell);

  struct Case {
    int index;
    std::string_view name, companion, combined;
  } const cases[] = {
      {0, "F\xF5", "utca", "F\xF5"},
      {1, "F\xF5", "utca", "utca F\xF5"},
      {2, "F\xF5", "utca", "F\xF5utca"},
      {3, "Kossuth", "utca", "Kossuthutca"},
      {4, "Rossz", "x", ""},
      {5, "M7", "", "M7"},
      {6, "", "", ""},  // beyond the label table
  };
  // Mode 29 shows the name alone, and 30 puts the companion before the name with a space. Mode 31
  // and a plain companion index join them without one. A companion whose own mode is 5 gives no
  // combined text, and mode 28 has no companion.
  for (Case const & c : cases) {
    SCOPED_TRACE(c.index);
    LabelText const l = GetLabelText(cell, c.index);
    EXPECT_EQ(l.name, c.name);
    EXPECT_EQ(l.companion, c.companion);
    EXPECT_EQ(l.combined.View(), c.combined);
  }
  // LabelMode returns the bits from 3 up, or -1 past the label table.
  EXPECT_EQ(LabelMode(cell, 5), 28);
  EXPECT_EQ(LabelMode(cell, 6), -1);
}

TEST(Labels, CompanionIndexBeyondItsTableGivesNoCompanion) {
  QuilGridCell cell = BaseCell();
  TextFixture t;
  t.words.push_back(t.Entry("Kert", 27u << 3));  // companion 27, but the pool starts at word 2
  t.words.push_back(t.Entry("sor", 2u << 3));
  cell.textHeader.labels = {1, 0};
  cell.textHeader.companionWordOffset = 1;
  t.Install(cell);
  // The companion table runs from word 1 to the pool at word 2, so it holds one entry. Index 27 is
  // refused, while the name is still given.
  LabelText const l = GetLabelText(cell, 0);
  EXPECT_EQ(l.name, "Kert");
  EXPECT_EQ(l.companion, "");
}

TEST(Names, LookupsStayInsideTheirTablesAndThePool) {
  QuilGridCell cell = BaseCell();
  TextFixture t;
  // Table 1: a settlement linked to its second-language name, a part, and an entry whose text
  // lies beyond the pool.
  t.words.push_back(t.Entry("Pozsony", 0 | 1u << 3 | 1u << 6));
  t.words.push_back(t.Entry("Bratislava", 1 | 1u << 3 | 2u << 6));
  t.words.push_back(t.Entry("Ligetfalu", 0 | 2u << 3));
  // A raw word with length 40 and the largest offset, so its text lies outside the pool.
  t.words.push_back(0 | 40u << 8 | 0x3FFFFu << 14);
  cell.textHeader.table1 = {4, 0};
  cell.textHeader.table4 = {100, 2};  // a count beyond the text data
  t.Install(cell);

  struct Case {
    int table, index, mode;
    std::string_view text;
    int kind;
  } const cases[] = {
      {1, 0, kNameThisEntry, "Pozsony", 1},
      {1, 0, kNameLinked, "Bratislava", 1},
      {1, 1, kNameLinked, "Pozsony", 1},
      {1, 2, kNamePreferred, "Ligetfalu", 2},
      {1, 3, kNamePreferred, "", 0},
      {1, 4, kNamePreferred, "", 0},
      {1, -1, kNamePreferred, "", 0},
      {4, 0, kNamePreferred, "Ligetfalu", 2},
      {4, 90, kNamePreferred, "", 0},
      {5, 0, kNamePreferred, "", 0},
  };
  for (Case const & c : cases) {
    // Out-of-range indices, text outside the pool, a table count past the text data and an unset
    // table all give empty text and kind 0.
    NameText const n = EntryText(cell, c.table, c.index, c.mode);
    EXPECT_EQ(n.text, c.text) << c.table << "/" << c.index;
    EXPECT_EQ(n.kind, c.kind) << c.table << "/" << c.index;
  }
  // Preferred mode switches when the mask says the linked class is to be shown.
  EXPECT_EQ(EntryText(cell, 1, 0).text, "Pozsony");
  // Mask bit class * 8 + linked class: bit 1 says class 0 should show its class 1 link.
  cell.namePreferenceMask = std::uint64_t{1} << (0 * 8 + 1);
  NameText const n = EntryText(cell, 1, 0);
  EXPECT_EQ(n.text, "Bratislava");
  // The language code and group come from the linked entry's class 1: code 67, group 2.
  EXPECT_EQ(n.languageCode, 67);
  EXPECT_EQ(n.group, 2);
}

TEST(Names, NoTextBlockGivesEmptyNames) {
  QuilGridCell cell = BaseCell();
  cell.textHeader.table1 = {5, 0};
  // Without the text flag, no lookup reads the tables, even with a count set.
  EXPECT_EQ(EntryText(cell, 1, 0).text, "");
  EXPECT_EQ(GetLabelText(cell, 0).combined.View(), "");
}

TEST(Names, PreferenceMaskRules) {
  // Listed in preference order, 34 before 67.
  LanguagePreference const prefs[] = {{34, 1}, {67, 2}, {255, 255}};
  struct Case {
    int a, b;
    bool set;
  } const cases[] = {
      {34, 34, false},   // same language
      {34, 255, false},  // linked class has no language
      {255, 34, true},   // own class has none
      {0, 67, true},     // own class language 0
      {67, 0, false},    // linked language 0
      {67, 34, true},    // 34 is preferred first
      {34, 67, false},
      {2, 64, false},    // groups 2 and 2: no code matches, the first candidate wins
      {5, 16, true},     // 16 shares group 1 with the preferred 34
      {6, 4, false},     // groups 8 and 5: the own language
  };
  for (Case const & c : cases) {
    QuilGridCell cell = BaseCell();
    cell.textHeader.languages = {static_cast<std::uint8_t>(c.a), static_cast<std::uint8_t>(c.b), 255, 255, 255, 255, 255, 255};
    // Each case puts a in class 0 and b in class 1, and only mask bit 1, class 0 to class 1, is
    // read.
    std::uint64_t const mask = ComputeNamePreferenceMask(cell, prefs);
    EXPECT_EQ((mask >> 1) & 1, c.set ? 1u : 0u) << c.a << " -> " << c.b;
  }
  // A code outside every group, such as 200, gives group 0.
  EXPECT_EQ(CharsetGroup(34), 1);
  EXPECT_EQ(CharsetGroup(67), 2);
  EXPECT_EQ(CharsetGroup(200), 0);
  EXPECT_EQ(CharsetGroup(127), 5);
}

// ---------------------------------------------------------------- roads

struct RoadFixture {
  QuilGridCell cell = BaseCell();
  RoadFixture(std::vector<std::uint16_t> stream, std::vector<NodeXY> nodes,
              std::uint16_t group1 = 1) {
    cell.roadStream = std::move(stream);
    cell.nodeCount = static_cast<std::uint16_t>(nodes.size());
    // nodeCount counts the given nodes only; kSpareNodes default entries follow them in the table.
    nodes.resize(nodes.size() + kSpareNodes);
    cell.nodes = std::move(nodes);
    cell.roadsGroup1 = group1;
    cell.flags |= cell_flags::kRoads;
  }
};

TEST(Roads, RightNameOfOneRepeatsTheLeftAndRunValuesExpire) {
  // Word 0 is the count of preamble items. Each item is a word with its length from bit 6, and
  // here one item of 16 words carries the class speeds. A road header holds the node count in bits
  // 0-6 and the class from bit 7. In 0xC000 words, bits 10-12 pick left name 0, right name 1 or
  // run value 7. Run values use bits 7-9 for which value (1 E, 2 speed), bits 4-6 for the segment
  // count (0 for the rest of the road) and bits 0-3 for the value.
  RoadFixture f({1, 16 << 6 | 1, 0, 0, 50 << 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // class 5: 50 km/h
                 // road: 4 nodes, class 5
                 4 | 5 << 7,
                 0, 0xC000 | 0 << 10 | 2,          // node 0; left settlement: table 1 entry 2
                 0xC000 | 1 << 10 | 3,             // right name: entry 3 (a part)
                 0xC000 | 7 << 10 | 1 << 7 | 2 << 4 | 9,  // E = 9 for 2 segments
                 0xC000 | 7 << 10 | 2 << 7 | 0 << 4 | 3,  // speed 30 from now on
                 1, 0xC000 | 1 << 10 | 1,          // node 1; right name 1: as the left
                 2, 3},
                {{0, 0}, {100, 0}, {200, 0}, {300, 0}});
  TextFixture t;
  for (int i = 0; i < 4; ++i)
    t.words.push_back(t.Entry("n" + std::to_string(i), (i == 2 ? 1u : 2u) << 3));
  f.cell.textHeader.table1 = {4, 0};
  t.Install(f.cell);
  RoadIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  EXPECT_EQ(it.ClassSpeedKmh(5), 50);
  RoadRecord road;
  std::vector<MapPoint> shape(8);
  ASSERT_TRUE(it.Next(road, shape));
  ASSERT_EQ(road.nodeCount, 4);
  RoadSegment const * s = road.segments.data();
  // Entry 2 is the only settlement-kind entry, so it lands in leftSettlement, while entry 3 is a
  // part and fills rightPart instead of rightSettlement.
  EXPECT_EQ(s[0].leftSettlement, 2);
  EXPECT_EQ(s[0].rightSettlement, kNoIndex);
  EXPECT_EQ(s[0].rightPart, 3);
  EXPECT_EQ(s[1].rightSettlement, 2);  // value 1: same as the left
  EXPECT_EQ(s[1].rightPart, kNoIndex);
  EXPECT_EQ(s[2].rightSettlement, 2);
  // E 9 runs for two segments and then expires; speed 30 has no length and replaces class speed 50
  // for the whole road.
  EXPECT_EQ((std::array{s[0].e, s[1].e, s[2].e}), (std::array<std::uint8_t, 3>{9, 9, 0}));
  EXPECT_EQ((std::array{s[0].speedKmh, s[1].speedKmh, s[2].speedKmh}),
            (std::array<std::uint16_t, 3>{30, 30, 30}));
  EXPECT_FALSE(it.Next(road, shape));
}

TEST(Roads, SegmentLengthsAndShapeCapacity) {
  // Two nodes 3000 units apart east-west at the equator, a byte run (multiplier 2) of three
  // points and an i16 run of one point between them.
  RoadFixture f({0, 2 | 1 << 7,
                 0,
                 0xE000 | 2 << 10 | 3, 10 | 0 << 8, 10 | 0 << 8, 10 | 0 << 8,  // +20 x three times
                 0xE000 | 0 << 10 | 1, 1000, static_cast<std::uint16_t>(-500),
                 1},
                {{0, 0}, {3000, 0}});
  RoadIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  // At latitude 0 the cosine, scaled by 1024, is 1023.
  EXPECT_EQ(it.Cos1024(), 1023);
  auto expected = [](std::initializer_list<std::pair<int, int>> steps) {
    std::int64_t total = 0;
    for (auto [dx, dy] : steps) {
      // The east-west part of each step is scaled by the cosine, and the two parts are combined as
      // (246 max + 102 min) / 256, then scaled by 217 / 2048. For (20, 0): a = 20, 246 * 20 >> 8 =
      // 19, and 19 * 217 >> 11 = 2 m.
      std::int64_t const a = (1023LL * std::abs(dx) + 512) >> 10;
      std::int64_t const b = std::abs(dy);
      total += ((246 * std::max(a, b) + 102 * std::min(a, b)) >> 8) * 217 >> 11;
    }
    return total;
  };
  // Three byte steps of 10 times the run's multiplier 2 give (20,0), (40,0) and (60,0). The i16
  // step gives (1060, -500), and the last step reaches node 1 at (3000, 0).
  std::int64_t const want = expected({{20, 0}, {20, 0}, {20, 0}, {1000, -500}, {1940, 500}});
  struct Case {
    std::size_t capacity;
    std::uint32_t stored;
  } const cases[] = {{8, 4}, {3, 3}, {2, 0}};
  for (Case const & c : cases) {
    std::vector<MapPoint> shape(c.capacity);
    RoadRecord road;
    ASSERT_TRUE(it.Nth(0, road, shape));
    EXPECT_EQ(road.nodes[0].lengthM, want) << c.capacity;
    EXPECT_EQ(road.shapeCount, c.stored) << c.capacity;
    EXPECT_EQ(road.nodes[0].shapeCount, c.stored);
    if (c.stored > 0) {
      EXPECT_EQ(shape[0], (MapPoint{20, 0}));
    }
    if (c.stored == 4) {
      EXPECT_EQ(shape[3], (MapPoint{1060, -500}));
    }
    EXPECT_EQ(road.bounds, (MapRect{0, -500, 3000, 0}));
  }
}

TEST(Roads, CorruptRecordsEndTheStream) {
  std::vector<std::vector<std::uint16_t>> const bad = {
      {0, 2, 0, 7},                      // node index beyond the table
      {0, 1, 0, 1},                      // one node only
      {0, 2, 0, 0xE000 | 5, 1, 2},       // shape run longer than the stream
      {0, 2, 0},                         // stream ends inside the record
      {3, 0x3FF << 6 | 1, 1},            // preamble item beyond the stream
  };
  for (auto const & stream : bad) {
    RoadFixture f(stream, {{0, 0}, {1, 1}});
    RoadIterator it;
    RoadRecord road;
    std::vector<MapPoint> shape(4);
    // Begin may already refuse a stream; otherwise the first Next must fail and leave the iterator
    // not Ok.
    if (it.Begin(f.cell)) {
      EXPECT_FALSE(it.Next(road, shape));
      EXPECT_FALSE(it.Ok());
    }
  }
}

TEST(Roads, AnInvalidHouseNumberSequenceKeepsLaterRoadsOutOfStep) {
  // Three roads of two nodes: left numbers on each. The second road's lead byte is invalid.
  std::vector<std::uint16_t> stream = {0};
  // Header 2 | 1 << 7 | 0x1000 means two nodes, class 1, and bit 12 for left house numbers, with
  // each road using nodes 0 and 1.
  for (int i = 0; i < 3; ++i) stream.insert(stream.end(), {2 | 1 << 7 | 0x1000, 0, 1});
  RoadFixture f(stream, {{0, 0}, {10, 0}}, 3);
  // Each road reads one lead byte and one code-1 byte, a value with its pair. The second lead byte
  // lacks bits 0-2 = 7.
  f.cell.houseNumbers = Bytes({0x0F, 1 << 3 | 1, 0x0E, 2 << 3 | 1, 0x0F, 3 << 3 | 1});
  f.cell.flags |= cell_flags::kHouseNumbers;
  RoadIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  RoadRecord road;
  std::vector<MapPoint> shape(4);
  // The third sequence is well formed yet read as invalid, because after a failure the
  // house-number reading stays out of step with the roads.
  bool const want[] = {true, false, false};
  for (bool valid : want) {
    ASSERT_TRUE(it.Next(road, shape));
    EXPECT_EQ(road.left.valid, valid);
  }
  EXPECT_EQ(road.nodeCount, 2);
}

TEST(Roads, WithoutTextBlockNamesAreIgnoredButRoadWordsApply) {
  // 0x8000 sets valueA and 0xA000 the street label. 0xC000 words with bits 10-12 of 5, 6 and 0 set
  // valueX, roadWordD and the left settlement.
  RoadFixture f({0, 2 | 1 << 7, 0x8000 | 77, 0xA000 | 3, 0xC000 | 5 << 10 | 9,
                 0xC000 | 6 << 10 | 4, 0, 0xC000 | 0 << 10 | 5, 1},
                {{0, 0}, {10, 0}});
  RoadIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  RoadRecord road;
  std::vector<MapPoint> shape(4);
  ASSERT_TRUE(it.Next(road, shape));
  // Without a text block, the name-bearing values 77, 3 and settlement 5 are dropped. valueX and
  // roadWordD still come through, with D kept as its whole word.
  EXPECT_EQ(road.valueA, 0);
  EXPECT_EQ(road.streetLabel, kNoIndex);
  EXPECT_EQ(road.valueX, 9);
  EXPECT_EQ(road.roadWordD, 0xC000 | 6 << 10 | 4);
  EXPECT_EQ(road.segments[0].leftSettlement, kNoIndex);
}

// ---------------------------------------------------------------- points

struct PointFixture {
  QuilGridCell cell = BaseCell();
  PointFixture(std::vector<std::byte> part1, int count1, std::vector<std::byte> part2 = {},
               int count2 = 0) {
    cell.pointSize1 = static_cast<std::int32_t>(part1.size());
    cell.pointSize2 = static_cast<std::int32_t>(part2.size());
    cell.pointCount1 = static_cast<std::int16_t>(count1);
    cell.pointCount2 = static_cast<std::int16_t>(count2);
    // Both parts share one buffer, part 2 right after part 1; the sizes and counts tell the
    // iterator where part 1 ends.
    cell.points = std::move(part1);
    cell.points.insert(cell.points.end(), part2.begin(), part2.end());
    cell.flags |= cell_flags::kPointPart1 | cell_flags::kPointPart2;
  }
};

TEST(Points, PackedTelephoneNumberWithLayout8) {
  // Code 9, "+", layout 8 (two country digits, one area digit), ten digits 3612345678.
  std::uint16_t const word = 9 << 1 | 0x20 | 8 << 6 | 10 << 11;
  PointFixture f(Bytes({word & 0xFF, word >> 8, 0x63, 0x21, 0x43, 0x65, 0x87,
                        0x57, 5, 7}),  // position: command 10, dx 5, dy 7
                 1);
  PointIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  PointRecord p;
  ASSERT_TRUE(it.Decode(p));
  EXPECT_EQ(p.phone1.View(), "+36(1)2345678");
  EXPECT_EQ(p.position, (MapPoint{5, 7}));

  struct Case {
    int layout;
    bool plus;
    std::string_view want;
  } const cases[] = {{0, false, "-12345"}, {1, true, "+1-2345"}, {14, false, "123(4)5"}, {31, false, "-12345"}};
  for (Case const & c : cases) {
    PointText text;
    std::uint16_t const w = static_cast<std::uint16_t>(9 << 1 | (c.plus ? 0x20 : 0) | c.layout << 6 | 5 << 11);
    FormatPackedPhone(w, "\x21\x43\x05", text);
    EXPECT_EQ(text.View(), c.want) << c.layout;
  }
}

TEST(Points, CommandsTextsAndPositionsAcrossBothParts) {
  std::vector<PointData> records(3);
  records[0].position = {1000, -1000};
  records[0].p = 2;
  records[0].settlement = 7;
  records[0].texts = {{0, 1, "Pest"}, {8, 0, "V\xE1" "ci"}};
  records[0].houseNumberValue = 12;
  records[1].position = {1001, -999};
  records[1].type = 300;
  records[2].position = {-32000, 32000};
  records[2].street = 4000;
  std::string error;
  StoredPoint running;
  std::vector<std::byte> part1, part2;
  // The running state carries the delta coding from part 1 into part 2, so both parts must be
  // encoded in this order with the same object.
  ASSERT_TRUE(EncodePoints(records, 0, 2, running, part1, error)) << error;
  ASSERT_TRUE(EncodePoints(records, 2, 3, running, part2, error)) << error;
  PointFixture f(part1, 2, part2, 1);
  // Step 2 doubles every decoded position: (1000, -1000) is read as (2000, -2000).
  f.cell.header.step = 2;
  PointIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  PointRecord p;
  ASSERT_TRUE(it.Decode(p));
  EXPECT_EQ(p.position, (MapPoint{2000, -2000}));
  EXPECT_EQ(p.p, 2);
  EXPECT_EQ(p.settlement, 7);
  EXPECT_EQ(p.name.View(), "Pest");
  EXPECT_EQ(p.nameClass, 1);
  // nameClass 1 selects languages[1] of BaseCell, code 67.
  EXPECT_EQ(p.languageCode, 67);
  EXPECT_EQ(p.streetText.View(), "V\xE1" "ci");
  EXPECT_EQ(p.houseNumber.View(), "12");
  // NextPosition steps to the next record, reading its type and position.
  ASSERT_TRUE(it.NextPosition(p));
  EXPECT_EQ(p.type, 300);
  EXPECT_EQ(p.position, (MapPoint{2002, -1998}));
  ASSERT_TRUE(it.Decode(p));
  EXPECT_EQ(p.street, 4000);
  // The third record comes from part 2 and is still scaled by 2.
  EXPECT_EQ(p.position, (MapPoint{-64000, 64000}));
  EXPECT_FALSE(it.Decode(p));
}

TEST(Points, UnhandledCommandsWarnAndRecordsStayInsideTheirPart) {
  platform::MessageBoxCapture boxes;
  // Command 13, a word with bits 1-2 = 1, inline-text code 12 with two bytes, then a position.
  PointFixture f(Bytes({1 | 6 | 13 << 3, 0, 1 | 2, 0, (12 << 1 | 2 << 5) & 0xFF, 0, 'a', 'b',
                        0x57, 1, 1,
                        0x57, 1}),  // the second record runs off the end of part 1
                 2, Bytes({0x57, 2, 2}), 1);
  PointIterator it;
  ASSERT_TRUE(it.Begin(f.cell));
  PointRecord p;
  ASSERT_TRUE(it.Decode(p));
  EXPECT_EQ(p.position, (MapPoint{1, 1}));
  auto const shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "unhandled POI command (1)");
  EXPECT_EQ(shown[1].text, "unhandled POI command (2)");
  EXPECT_EQ(shown[2].text, "unhandled POI command (3)");
  EXPECT_EQ(shown[0].caption, "POI:");
  // The second record would need bytes from part 2, so it fails instead of reading across the
  // boundary.
  EXPECT_FALSE(it.Decode(p));
}

// ---------------------------------------------------------------- areas

TEST(Areas, RunFormatsMultiplierDroppedPointsAndCapacity) {
  // As used here, bits 0-2 of each item's first byte give its kind: 0 is a class with its value
  // from bit 3, 1 a name, and 7 the geometry with the run count from bit 4. Run headers hold the
  // count from bit 2 and the format in bits 0-1. The formats are 0 for i16 pairs, 1 for packed
  // 12-bit pairs in three bytes, 2 for byte pairs and 3 for empty steps.
  std::vector<std::byte> data = Bytes({
      (12 << 3) & 0xFF, 12 >> 5,  // class 12
      1 | 3 << 3, 0,              // first name: 3
      // geometry: 4 runs, bits 14-15 = 1 (multiplier 2); first point (10, -10)
      7 | 4 << 4, 0x40, 10, 0, 0xF6, 0xFF,
      1 << 2 | 0, 0x10, 0x27, 0, 0,            // i16 (10000, 0)
      1 << 2 | 1, 0xFF, 0x0F, 0x80,           // packed (-1, -2048)
      2 << 2 | 2, 1, 1, 0, 0,                 // bytes (1, 1), (0, 0): the second is dropped
      3 << 2 | 3,                             // three empty steps
      // second record: same class and name, one point
      7, 0, 0, 0, 0, 0,
  });
  QuilGridCell cell = BaseCell();
  cell.header.step = 3;
  cell.background = data;
  cell.backgroundSize = static_cast<std::uint32_t>(data.size());
  cell.backgroundCount = 2;
  cell.flags |= cell_flags::kBackground;
  struct Case {
    std::size_t capacity;
    std::uint32_t kept;
  } const cases[] = {{16, 4}, {2, 2}};
  // Capacity 2 keeps only the first point and the i16 run's point.
  for (Case const & c : cases) {
    AreaIterator it;
    ASSERT_TRUE(it.Begin(cell));
    std::vector<MapPoint> points(c.capacity);
    AreaRecord a;
    ASSERT_TRUE(it.Decode(a, points));
    EXPECT_EQ(a.featureClass, 12);
    EXPECT_EQ(a.names[0], 3);
    ASSERT_EQ(a.pointCount, c.kept);
    // Trace with step 3 and multiplier 2: the first point is scaled by the step alone, giving (30,
    // -30), and 10000 * 6 adds 60000. The packed (-1, -2048) times 6 is (-6, -12288). Byte pair
    // (1, 1) adds (6, 6), while (0, 0) repeats that point and is not kept.
    std::vector<MapPoint> const want = {{30, -30}, {60030, -30}, {60024, -12318}, {60030, -12312}};
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(points[i], want[i]) << i;
    ASSERT_TRUE(it.Decode(a, points));
    EXPECT_EQ(a.featureClass, 12);  // delta-coded: still in force
    EXPECT_EQ(a.pointCount, 1u);
    EXPECT_FALSE(it.Decode(a, points));
  }
}

}  // namespace
