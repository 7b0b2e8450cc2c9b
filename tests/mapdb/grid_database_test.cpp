/*
 * Exercises GridDatabase against a generated map file: the fixture writes sixteen detailed cells
 * on a 4 x 4 block of fine tiles plus one overview cell into a temporary device, then opens the
 * database on it. Tests select a view rectangle and drive loading through NextCellLoading or
 * LoadNext. They read results back through NextCachedCell, Find, the collection's list and the
 * cache's counters. SelectView comes before the loading and iteration calls, and RewindList
 * restarts the list before a second pass over it.
 */
#include <gtest/gtest.h>

#include "mapdb/generated_cell.hpp"
#include "mapdb/grid_database.hpp"
#include "mapdb/map_files.hpp"
#include "mapdb/road_iterator.hpp"

namespace {

using namespace mapdb;
using testing_support::kMapDirectory;
using testing_support::TempDevice;
using testing_support::WriteMapFile;

constexpr int kLat0 = 1096;
constexpr int kLon0 = 1584;

// Spans from the centre of the south-west tile to the centre of the north-east one, so the
// rectangle covers a rows x cols block starting at (lat0, lon0); for 4 x 4 the far corner is tile
// (lat0 + 3, lon0 + 3).
MapRect TilesRect(int lat0, int lon0, int rows, int cols) {
  MapPoint const sw = FineTileCenter(lat0, lon0);
  MapPoint const ne = FineTileCenter(lat0 + rows - 1, lon0 + cols - 1);
  return {sw.x, sw.y, ne.x, ne.y};
}

class Database : public testing::Test {
protected:
  void SetUp() override {
    // Detailed cells with roads on 4 x 4 fine tiles and an overview cell over them.
    MultiFileData desc;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Seeds 1 through 16 give every tile different generated content, while every cell keeps
        // three roads, which the road count check below relies on.
        testing_support::GeneratedCellOptions o{.roads = 3, .areas = 2, .points = 2, .nodes = 8,
                                                .seed = static_cast<std::uint32_t>(r * 4 + c + 1)};
        desc.cells.push_back({kLevelDetailed, kLat0 + r, kLon0 + c,
                              testing_support::TileCell(kLevelDetailed, kLat0 + r, kLon0 + c,
                                                        testing_support::GenerateCell(o))});
      }
    // TileCell centres an overview cell on the tile whose coordinates are those given with the low
    // three bits cleared.
    desc.cells.push_back({kLevelOverview, kLat0, kLon0, testing_support::TileCell(kLevelOverview, kLat0, kLon0)});
    WriteMapFile(device, "hu.multi", desc);
    // The map file has to exist before Open is called.
    ASSERT_TRUE(db.Open());
  }
  TempDevice device;
  GridDatabase db;
};

TEST_F(Database, LoadsListedCellsThroughTheCache) {
  db.SelectView(TilesRect(kLat0, kLon0, 4, 4), SelectMode::Detailed);
  EXPECT_EQ(db.NextCachedCell(), nullptr);  // nothing cached yet, no file read
  EXPECT_EQ(db.Cache().CachedCount(), 0u);
  std::vector<std::uint32_t> keys;
  // NextCellLoading reads each listed cell from the file when it is not cached and returns nullptr
  // after the last one.
  while (QuilGridCell * cell = db.NextCellLoading()) {
    EXPECT_TRUE(cell->Has(cell_flags::kRoads));
    EXPECT_NE(cell->namePreferenceMask, 0u);
    RoadIterator roads;
    ASSERT_TRUE(roads.Begin(*cell));
    EXPECT_EQ(roads.Count(), 3);
    keys.push_back(cell->key);
  }
  ASSERT_EQ(keys.size(), 16u);
  EXPECT_EQ(db.Cache().LoadedSinceSelect(), 16u);
  // Everything is cached now: the renderer's pass sees the same cells in the same order.
  db.Collection().RewindList();
  std::vector<std::uint32_t> cached;
  while (QuilGridCell * cell = db.NextCachedCell()) cached.push_back(cell->key);
  EXPECT_EQ(cached, keys);
  for (std::uint32_t key : keys) EXPECT_NE(db.Find(key), nullptr);
  // A key for a tile the file has no cell on finds nothing.
  EXPECT_EQ(db.Find(MakeCellKey(0, 2, 0, 0)), nullptr);
  // Reselecting needs no loads.
  db.SelectView(TilesRect(kLat0, kLon0, 4, 4), SelectMode::Detailed);
  // Cells cached by the first pass are handed out without reading, so the load counter that the
  // new selection reset stays at zero.
  while (db.LoadNext() != nullptr) {}
  EXPECT_EQ(db.Cache().LoadedSinceSelect(), 0u);
}

TEST_F(Database, OverviewCellsGetTheDetailMaskOfListedCells) {
  db.SelectView(TilesRect(kLat0, kLon0, 2, 2), SelectMode::Automatic);
  // Adding the overview tile by point puts it on the list, and it is the first cell LoadNext
  // returns here.
  db.Collection().AddPoint(FineTileCenter(kLat0, kLon0), kLevelOverview, true);
  QuilGridCell * first = db.LoadNext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->key, MakeCellKey(0, kLevelOverview, kLat0, kLon0));
  // The expected mask has four set bits, one for each detailed cell of the 2 x 2 view.
  EXPECT_EQ(first->detailMask, 0b11'0000'0011ULL);
}

TEST_F(Database, EvictedSlotsInTheVisibleListAreNotTrusted) {
  // Room for 32 cells, more than the 16 loaded, so nothing is evicted before Clear.
  ASSERT_TRUE(db.Cache().Allocate(32));
  db.SelectView(TilesRect(kLat0, kLon0, 4, 4), SelectMode::Detailed);
  while (db.LoadNext() != nullptr) {}
  // Evict everything; other cells take the slots the list still records.
  db.Cache().Clear();
  // List 1 loads one cell into a freed slot while list 0 still records the old slot numbers; after
  // switching back, NextCachedCell has to check each slot's key instead of trusting the list.
  db.Collection().SetSelector(1);
  db.Collection().AddPoint(FineTileCenter(kLat0 + 3, kLon0 + 3), kLevelDetailed, false);
  QuilGridCell * other = db.LoadNext();
  ASSERT_NE(other, nullptr);
  db.Collection().SetSelector(0);
  db.Collection().RewindList();
  while (QuilGridCell * cell = db.NextCachedCell())
    EXPECT_EQ(cell->key, other->key);  // only the cell that really is cached
}

TEST_F(Database, MemoryLimitKeepsTheChargeBounded) {
  db.SelectView(TilesRect(kLat0, kLon0, 4, 4), SelectMode::Detailed);
  QuilGridCell * cell = db.LoadNext();
  ASSERT_NE(cell, nullptr);
  std::uint64_t const perCell = static_cast<std::uint64_t>(cell->bytesAllocated);
  EXPECT_GT(perCell, 0u);
  // A limit of three cells' bytes forces eviction during loading; two cells of overshoot are
  // tolerated, e.g. 1000 bytes per cell allows at most 5000 in use and five cells cached.
  db.Cache().SetMemoryLimit(perCell * 3);
  while (db.LoadNext() != nullptr) EXPECT_LE(db.Cache().BytesInUse(), perCell * 3 + perCell * 2);
  EXPECT_LE(db.Cache().CachedCount(), 5u);
}

TEST_F(Database, WorkBufferAndClients) {
  EXPECT_EQ(db.WorkBuffer().size(), kWorkBufferBytes);
  // Two calls give the same memory, so the buffer is not reallocated per call.
  EXPECT_EQ(db.WorkBuffer().data(), db.WorkBuffer().data());
  auto const prefs = db.Preferences();
  EXPECT_EQ(prefs[0].code, 34);
  EXPECT_EQ(prefs[0].group, 1);
  EXPECT_EQ(prefs[1].code, 67);
  EXPECT_EQ(prefs[1].group, 2);
  EXPECT_EQ(prefs[5].code, kNoLanguage);
  // Client flags its own destruction so the test can see that the database owns the router it was
  // given.
  struct Client : DatabaseClient {
    bool * gone;
    explicit Client(bool * g) : gone(g) {}
    ~Client() override { *gone = true; }
  };
  bool gone = false;
  {
    GridDatabase other;
    other.AttachRouter(std::make_unique<Client>(&gone));
    EXPECT_NE(other.Router(), nullptr);
  }
  // Leaving the scope destroyed the GridDatabase, and with it the attached router.
  EXPECT_TRUE(gone);
}

}  // namespace
