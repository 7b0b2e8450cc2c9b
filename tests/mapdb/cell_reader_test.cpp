// The block readers: their warnings, and blocks that do not read leaving the rest usable.
#include <gtest/gtest.h>

#include "mapdb/byte_reader.hpp"
#include "mapdb/generated_cell.hpp"
#include "mapdb/map_writer.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace mapdb;

// Uses small default options of 5 roads, 3 areas, 4 points, 16 nodes and seed 21. A failed encode
// only records a non-fatal failure with the error text, and whatever bytes were written are still
// returned.
std::vector<std::byte> SmallCell(testing_support::GeneratedCellOptions o = {.roads = 5, .areas = 3, .points = 4, .nodes = 16, .seed = 21}) {
  std::vector<std::byte> bytes;
  std::string error;
  EXPECT_TRUE(EncodeCell(testing_support::GenerateCell(o), bytes, error)) << error;
  return bytes;
}

// ReadHeader must succeed on the intact cell only. Both changing byte 14 and keeping just the
// first 31 bytes must fail. In every case key is reset to 0, and flags end as kHeader on success
// and 0 on failure.
TEST(CellReader, HeaderFailuresLeaveTheRecordZeroed) {
  auto good = SmallCell();
  auto badMagic = good;
  badMagic[14] = std::byte{0x08};
  struct Case {
    std::vector<std::byte> bytes;
    bool ok;
  } const cases[] = {{good, true}, {badMagic, false}, {std::vector(good.begin(), good.begin() + 31), false}};
  for (Case const & c : cases) {
    MemoryCellSource source(c.bytes);
    QuilGridCell cell;
    // Non-zero starting values show whether ReadHeader overwrites both fields even when it fails.
    cell.flags = 0;
    cell.key = 99;
    EXPECT_EQ(ReadHeader(source, cell), c.ok);
    EXPECT_EQ(cell.flags, c.ok ? cell_flags::kHeader : 0u);
    EXPECT_EQ(cell.key, 0u);
  }
}

// Each block reader called on a fresh cell fails before any header is read and shows one box. A
// null pointer passed to ReadBackgroundBlock shows a different box. After ReadCell, reading the
// header again fails, and reading the text block again succeeds but warns. The capture keeps the
// boxes in the order they were shown, so want must follow the order of the calls.
TEST(CellReader, WarningsOfTheReaders) {
  platform::MessageBoxCapture boxes;
  auto const bytes = SmallCell();
  MemoryCellSource source(bytes);
  QuilGridCell cell;
  EXPECT_FALSE(ReadTextBlock(source, cell));
  EXPECT_FALSE(ReadRouteBlock(source, cell, true));
  EXPECT_FALSE(ReadBackgroundBlock(source, &cell));
  EXPECT_FALSE(ReadPointBlock(source, cell));
  EXPECT_FALSE(ReadBackgroundBlock(source, nullptr));
  ASSERT_TRUE(ReadCell(source, cell));
  EXPECT_FALSE(ReadHeader(source, cell));
  EXPECT_TRUE(ReadTextBlock(source, cell));
  // The expected texts are compared verbatim. The header warning appends centerY and then centerX
  // in decimal, read from the cell that ReadCell loaded.
  std::vector<std::pair<std::string, std::string>> const want = {
      {"Block is NOT initialized!", "QuilGridCell::read_textblock(...)"},
      {"Block is NOT initialized!", "QuilGridCell::read_routeblock(...)"},
      {"Block is NOT initialized!", "QuilGridCell::read_backgroundblock(...)"},
      {"Block is NOT initialized!", "QuilGridCell::read_pointblock(...)"},
      {"invalid (NULL) MEM pointer!", "QuilGridCell::read_backgroundblock(...)"},
      {"Block is Already initialized!\nC:" + std::to_string(cell.header.centerY) + "," +
           std::to_string(cell.header.centerX),
       "QuilGridCell::read_header(...)"},
      {"Alreay loaded text block may be corrupted.", "QuilGridCell::read_textblock(...)"},
  };
  // The size is asserted first so that the loop below never indexes past the boxes that were
  // shown.
  auto const shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(shown[i].text, want[i].first);
    EXPECT_EQ(shown[i].caption, want[i].second);
  }
}

TEST(CellReader, BadRouteHeadersAndOffsetsLeaveOnlyThatBlockUnloaded) {
  auto const good = SmallCell();
  // The value at cell offset 20 is the route block's start. The value at offset 16 is the text
  // block's start, and its first value is overwritten in the hugeText case.
  std::uint32_t const route = detail::LoadU32(good.data() + 20);
  auto tooManyNodes = good;
  detail::StoreU16(tooManyNodes.data() + route + 18, 32764);
  auto routeBeyondFile = good;
  detail::StoreU32(routeBeyondFile.data() + 20, 0x7FFFFFF0);
  auto hugeText = good;
  detail::StoreU32(hugeText.data() + detail::LoadU32(good.data() + 16), 0x03FFFFFF);
  auto shortHouseNumbers = good;
  detail::StoreU32(shortHouseNumbers.data() + route + 4, static_cast<std::uint32_t>(good.size()));
  struct Case {
    char const * name;
    std::vector<std::byte> bytes;
    bool text, roads, houseNumbers;
  } const cases[] = {
      {"good", good, true, true, true},
      {"32764 nodes", tooManyNodes, true, false, false},
      {"route beyond the file", routeBeyondFile, true, false, false},
      {"text larger than the file", hugeText, false, true, true},
      {"house numbers beyond the file", shortHouseNumbers, true, true, false},
  };
  for (Case const & c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCellSource source(c.bytes);
    QuilGridCell cell;
    // ReadCell still succeeds for each corruption. Only the flags of the blocks that depend on the
    // broken field drop, and background and point part one always load.
    ASSERT_TRUE(ReadCell(source, cell));
    EXPECT_EQ(cell.Has(cell_flags::kText), c.text);
    EXPECT_EQ(cell.Has(cell_flags::kRoads), c.roads);
    EXPECT_EQ(cell.Has(cell_flags::kHouseNumbers), c.houseNumbers);
    EXPECT_TRUE(cell.Has(cell_flags::kBackground));
    EXPECT_TRUE(cell.Has(cell_flags::kPointPart1));
    // Only buffers that loaded are counted. The road part is (nodeCount + 4) * 4 + roadStreamSize,
    // counted only while kRoads is set. For example, 16 nodes give 80 bytes plus the stream.
    std::int64_t const charged = static_cast<std::int64_t>(cell.text.size()) +
                                 (cell.Has(cell_flags::kRoads) ? (cell.nodeCount + 4) * 4 + cell.roadStreamSize : 0) +
                                 cell.houseNumbers.size() + cell.extraRoute.size() +
                                 cell.background.size() + cell.points.size();
    EXPECT_EQ(cell.bytesAllocated, charged);
    RoadIterator roads;
    EXPECT_EQ(roads.Begin(cell), c.roads);
    if (c.roads) {
      RoadRecord road;
      std::vector<MapPoint> shape(100);
      int n = 0;
      bool numbers = false;
      // All 5 roads still decode without house numbers. In that case no road reports a valid side,
      // because numbers ORs every side of every road.
      while (roads.Next(road, shape)) {
        ++n;
        numbers |= road.left.valid || road.right.valid;
      }
      EXPECT_EQ(n, 5);
      EXPECT_EQ(numbers, c.houseNumbers);
    }
  }
}

TEST(CellReader, PointPartTwoShortKeepsPartOne) {
  auto const bytes = SmallCell();
  // The point block is the last one written: cut its second stream.
  MemoryCellSource source(std::span<std::byte const>(bytes).first(bytes.size() - 3));
  QuilGridCell cell;
  ASSERT_TRUE(ReadCell(source, cell));
  EXPECT_TRUE(cell.Has(cell_flags::kPointPart1));
  EXPECT_FALSE(cell.Has(cell_flags::kPointPart2));
  PointIterator it;
  ASSERT_TRUE(it.Begin(cell));
  EXPECT_EQ(it.Count(), 2);
  PointRecord p;
  EXPECT_TRUE(it.Decode(p));
  EXPECT_TRUE(it.Decode(p));
  EXPECT_FALSE(it.Decode(p));
}

}  // namespace
