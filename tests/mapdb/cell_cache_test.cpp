/*
 * Exercises CellCache, which maps packed cell keys to numbered slots. Capacity is rounded up to
 * whole groups of 32 slots, and freed slots are handed out again starting with the group freed
 * last. When the cache is full or over its byte limit, the cell farthest from the view centre key
 * is evicted before the insert. Find stamps cells with a use clock that halves all stamps when it
 * reaches its top. Keys are built at the detailed level, so lat and lon are plain grid steps.
 */
#include <gtest/gtest.h>

#include "mapdb/cell_cache.hpp"
#include "mapdb/cell_key.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace mapdb;

std::uint32_t Key(int lat, int lon) { return MakeCellKey(0, kLevelDetailed, lat, lon); }

TEST(CellCache, CapacityRoundsUpTo32) {
  CellCache cache;
  // 4001 needs 126 groups of 32, so capacity is 4032, and a request of 1 still gets one full
  // group. The same cache is allocated again in each round.
  for (auto [requested, capacity] : {std::pair<std::size_t, std::size_t>{4096, 4096}, {4001, 4032}, {1, 32}}) {
    ASSERT_TRUE(cache.Allocate(requested));
    EXPECT_EQ(cache.Capacity(), capacity);
  }
}

TEST(CellCache, FullCacheEvictsTheCellFarthestFromTheViewCentre) {
  CellCache cache;
  ASSERT_TRUE(cache.Allocate(kDefaultCacheCells));
  cache.SetViewCenterKey(Key(700, 1400));
  // 4095 cells around the centre; the one at (700 + 40, 1400 - 40) is the farthest.
  int placed = 0;
  // This fills a 64 by 64 block from (668, 1368), stopped at 4094 cells. Its corners lie at most
  // 32 steps from the centre on each axis, while the far cell is 40 away on both.
  for (int r = 0; r < 64 && placed < 4094; ++r)
    for (int c = 0; c < 64 && placed < 4094; ++c, ++placed)
      ASSERT_GE(cache.Insert(Key(668 + r, 1368 + c)), 0);
  std::uint32_t const far = Key(740, 1360);
  ASSERT_GE(cache.Insert(far), 0);
  ASSERT_EQ(cache.CachedCount(), 4095u);
  EXPECT_GE(cache.Find(far), 0);
  // With 4095 cells cached, this insert first evicts the far cell, so the count stays the same.
  int const slot = cache.Insert(Key(701, 1401));
  ASSERT_GE(slot, 0);
  EXPECT_EQ(cache.CachedCount(), 4095u);
  EXPECT_EQ(cache.Find(far), -1);
  EXPECT_EQ(cache.UsedSlots(), 4095u);
  // The key table stays in ascending key order after the eviction and insert.
  EXPECT_TRUE(std::is_sorted(cache.Keys().begin(), cache.Keys().end(),
                             [](auto const & a, auto const & b) { return a.key < b.key; }));
}

TEST(CellCache, FreedSlotsAreReusedFromTheWordLastFreed) {
  CellCache cache;
  // 96 slots make three groups: 0-31, 32-63 and 64-95.
  ASSERT_TRUE(cache.Allocate(96));
  // A fresh cache hands out slots in order.
  for (int i = 0; i < 70; ++i) ASSERT_EQ(cache.Insert(Key(i, 0)), i);
  cache.Remove(Key(3, 0));
  EXPECT_EQ(cache.Insert(Key(100, 0)), 3);
  cache.Remove(Key(35, 0));
  cache.Remove(Key(5, 0));
  EXPECT_EQ(cache.Insert(Key(101, 0)), 5);   // the word freed last is searched first
  EXPECT_EQ(cache.Insert(Key(102, 0)), 35);  // word 0 is full again: the next word
  // Both groups with freed slots are full again, so the first never-used slot, 70, comes next.
  EXPECT_EQ(cache.Insert(Key(103, 0)), 70);
  EXPECT_EQ(cache.UsedSlots(), 71u);
}

TEST(CellCache, MemoryLimitEvictsUntilTheChargeFits) {
  CellCache cache;
  ASSERT_TRUE(cache.Allocate(64));
  cache.SetMemoryLimit(1000);
  cache.SetViewCenterKey(Key(0, 0));
  // Trace with a 1000-byte limit: after cells 0-3 the charge is 1200. Before inserting cell 4, the
  // farthest cell, 3, goes (900), and the same happens before each later cell, so the final set is
  // 0, 1, 2 and 9.
  for (int i = 0; i < 10; ++i) {
    int const slot = cache.Insert(Key(0, i));
    ASSERT_GE(slot, 0);
    cache.Cell(static_cast<std::uint16_t>(slot))->bytesAllocated = 300;
    // The limit is enforced before an insert, so the charge can exceed it by at most the new
    // cell's 300 bytes.
    EXPECT_LE(cache.BytesInUse(), 1000u + 300u);
  }
  // Four cells of 300 bytes exceed the limit: before each insert the farthest go.
  EXPECT_EQ(cache.CachedCount(), 4u);
  EXPECT_GE(cache.Find(Key(0, 0)), 0);
  EXPECT_EQ(cache.Find(Key(0, 6)), -1);
}

TEST(CellCache, UseClockHalvesAtItsTop) {
  CellCache cache;
  ASSERT_TRUE(cache.Allocate(32));
  ASSERT_GE(cache.Insert(Key(1, 1)), 0);
  ASSERT_GE(cache.Insert(Key(2, 2)), 0);
  // Each Find advances the clock and stamps the cell, so 0xFFFF lookups carry the clock past its
  // top.
  for (int i = 0; i < 0xFFFF; ++i) cache.Find(Key(2, 2));
  EXPECT_LT(cache.UseClock(), 0xFFFF);
  // Keys()[0] is Key(1, 1), the lower key.
  EXPECT_LE(cache.Keys()[0].Stamp(), 1);  // halved along with the clock
  EXPECT_EQ(cache.Keys()[1].Stamp(), cache.UseClock());
}

TEST(CellCache, ReleasingWithCellsUnloadsThemWithoutALeakWarning) {
  platform::MessageBoxCapture boxes;
  CellCache cache;
  ASSERT_TRUE(cache.Allocate(32));
  int const slot = cache.Insert(Key(1, 1));
  cache.Cell(static_cast<std::uint16_t>(slot))->flags = cell_flags::kHeader;
  // Release unloads the cell marked with a header, and the capture shows that no box was raised.
  cache.Release();
  EXPECT_EQ(cache.CachedCount(), 0u);
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
