/*
 * Tests the cell key helpers and CQuilGridCollection over map files that testing_support writes
 * into a TempDevice. The first test covers how coordinates turn into fine tile indices and how
 * keys pack and unpack. The fixture tests write .multi files and then call Open. Open lists each
 * file with a present flag and builds a tile index sorted by tile. Select fills a selection by
 * window size and SelectMode, and Next drains it one key at a time. Later tests cover detail
 * masks, the two selector sets, the caps on index entries and level-two blocks, and OpenData.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "mapdb/byte_reader.hpp"
#include "mapdb/map_files.hpp"
#include "core/file_lib.hpp"
#include "mapdb/quil_grid_collection.hpp"
#include "platform/file.hpp"

namespace {

using namespace mapdb;
using testing_support::GridFile;
using testing_support::kMapDirectory;
using testing_support::TempDevice;
using testing_support::WriteMapFile;

// Budapest's fine tile and its degree tile's south-west corner.
constexpr int kLat = 1101;  // 47.625 degrees
constexpr int kLon = 1588;  // 18.5 degrees
// These are the fine indices rounded down to a multiple of 8: 1101 gives 1096 and 1588 gives 1584.
// They mark the south-west corner of the degree tile holding kLat and kLon.
constexpr int kLat0 = 1096;
constexpr int kLon0 = 1584;

// The corners are the centres of the first and last tile, not tile edges, so rows and cols count
// tiles whose centres the rectangle covers.
MapRect TilesRect(int lat0, int lon0, int rows, int cols) {
  MapPoint const sw = FineTileCenter(lat0, lon0);
  MapPoint const ne = FineTileCenter(lat0 + rows - 1, lon0 + cols - 1);
  return {sw.x, sw.y, ne.x, ne.y};
}

// This drains the current selection. Called again before a new Select it returns nothing, as the
// end of the sea test checks.
std::vector<std::uint32_t> Keys(CQuilGridCollection & c) {
  std::vector<std::uint32_t> keys;
  while (auto next = c.Next()) keys.push_back(next->key);
  return keys;
}

// The centre maps to row 720 and column 1440. Out-of-range inputs clamp to row 1439 and column 0,
// and the exact maxima land on the last row and column. In the key, the low 4 bits hold the file
// number, so 17 & 15 gives 1. The degree tile is 1101 / 8 = 137 and 1588 / 8 = 198, giving 137 *
// 360 + 198. The sub-tile is 1101 % 8 = 5 and 1588 % 8 = 4, giving 5 * 8 + 4. Overview keys drop
// the position within the degree tile.
TEST(CellKey, GridIndicesKeysAndClamping) {
  struct Case {
    std::int32_t lat, lon;
    int fineLat, fineLon;
  } const cases[] = {
      {0, 0, 720, 1440},
      {-kMaxLatitude, -kMaxLongitude, 0, 0},
      {kMaxLatitude, kMaxLongitude, 1439, 2879},  // exactly +90 / +180: the last row and column
      {INT32_MAX, INT32_MIN, 1439, 0},
      {DegreesToUnits(47.63), DegreesToUnits(18.51), kLat, kLon},
  };
  for (Case const & c : cases) {
    EXPECT_EQ(FineLatitudeIndex(c.lat), c.fineLat);
    EXPECT_EQ(FineLongitudeIndex(c.lon), c.fineLon);
  }
  std::uint32_t const key = MakeCellKey(17, kLevelDetailed, kLat, kLon);
  EXPECT_EQ(key & 15, 1u);
  EXPECT_EQ(KeyLevel(key), 2);
  EXPECT_EQ(KeyFineLatitude(key), kLat);
  EXPECT_EQ(KeyFineLongitude(key), kLon);
  EXPECT_EQ(KeyDegreeTile(key), DegreeTile(kLat, kLon));
  EXPECT_EQ(DegreeTile(kLat, kLon), 137 * 360 + 198);
  EXPECT_EQ(KeySubTile(key), SubTile(kLat, kLon));
  EXPECT_EQ(SubTile(kLat, kLon), 5 * 8 + 4);
  EXPECT_EQ(MakeCellKey(0, kLevelOverview, kLat, kLon), MakeCellKey(0, kLevelOverview, kLat0, kLon0));
  EXPECT_EQ(FineTileCenter(0, 0), (MapPoint{-kMaxLongitude + 0x10000, -kMaxLatitude + 0x10000}));
}

class Collection : public testing::Test {
protected:
  TempDevice device;
  CQuilGridCollection collection;
};

// The files are expected in name order: a, b, c, d. b has the older version and c is too short, so
// both stay listed but are not present. readme.txt is not listed at all. firstText comes back cut
// from 60 chars to 47. value180 keeps only its low 4 bits, so 0x3F reads as 0xF.
TEST_F(Collection, OpenKeepsFileRecordsAndSkipsBadFiles) {
  auto good = GridFile(kLat0, kLon0, 2, 2, 1, 1);
  good.headerValue24 = 0xABCD;
  good.value180 = 0x3F;
  good.firstText = std::string(60, 'F');
  WriteMapFile(device, "a.multi", good);
  auto old = good;
  old.version = 0x00020004;
  WriteMapFile(device, "b.multi", old);
  device.WriteFile(device.HostPath("Quilmar K7/VSDB/c.multi"), "short");
  device.WriteFile(device.HostPath("Quilmar K7/VSDB/readme.txt"), "not a map");
  WriteMapFile(device, "d.multi", GridFile(kLat0 + 8, kLon0, 1, 1));
  ASSERT_TRUE(collection.Open(kMapDirectory));
  auto const & files = collection.Files();
  ASSERT_EQ(files.size(), 4u);
  EXPECT_TRUE(files[0].present);
  EXPECT_FALSE(files[1].present);
  EXPECT_FALSE(files[2].present);
  EXPECT_TRUE(files[3].present);
  EXPECT_EQ(files[0].FileType(), 3);
  EXPECT_EQ(files[3].FileIndex(), 3);
  EXPECT_EQ(files[0].firstText, std::string(47, 'F'));
  EXPECT_EQ(files[0].secondText, "generated");
  EXPECT_EQ(files[0].headerValue24, 0xABCDu);
  EXPECT_EQ(files[0].value180, 0xF);
  EXPECT_EQ(files[0].levelOneEntries, 1);
  // One degree tile with detailed and overview cells gives two entries; file 3 one more.
  ASSERT_EQ(collection.Index().size(), 3u);
  EXPECT_TRUE(std::is_sorted(collection.Index().begin(), collection.Index().end(),
                             [](auto const & a, auto const & b) { return a.tile < b.tile; }));
}

TEST_F(Collection, FineTileCountSwitchesAt144) {
  // Detailed cells on 16 x 24 fine tiles, overview cells on their 2 x 3 degree tiles.
  WriteMapFile(device, "m.multi", GridFile(kLat0, kLon0, 16, 24, 2, 3));
  ASSERT_TRUE(collection.Open(kMapDirectory));
  struct Case {
    int rows, cols;
    std::size_t detailed, overview;
  } const cases[] = {
      {12, 12, 144, 0},  // exactly 144 fine tiles: detailed cells only
      {5, 29, 24, 3},    // 145: the 6 x 4 window around the centre, then overview cells
      {1, 1, 1, 0},
      {50, 40, 0, 6},    // 2000 tiles and more: overview cells only
  };
  for (Case const & c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    // Every window starts one row north of kLat0, inside the 16 rows of detailed cells.
    collection.Select(TilesRect(kLat0 + 1, kLon0, c.rows, c.cols), SelectMode::Automatic);
    auto const keys = Keys(collection);
    auto const detailed = static_cast<std::size_t>(
        std::count_if(keys.begin(), keys.end(), [](auto k) { return KeyLevel(k) == 2; }));
    EXPECT_EQ(detailed, c.detailed);
    EXPECT_EQ(keys.size() - detailed, c.overview);
    // Overview cells come first.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                               [](auto a, auto b) { return KeyLevel(a) > KeyLevel(b); }));
  }
  // Overview mode gives the single degree tile under a 3 x 3 window. Detailed mode over rows kLat0
  // - 20 .. kLat0 + 19 meets only the 16 written rows, times 3 columns.
  collection.Select(TilesRect(kLat0, kLon0, 3, 3), SelectMode::Overview);
  EXPECT_EQ(Keys(collection).size(), 1u);
  collection.Select(TilesRect(kLat0 - 20, kLon0, 40, 3), SelectMode::Detailed);
  EXPECT_EQ(Keys(collection).size(), 16u * 3);
}

// The sea window, rows and columns +4..+6, has no detailed cells, so Automatic gives the one
// overview cell (level 3). The land window covers the 2 x 2 detailed cells and gives 4 keys.
// Selecting the same window again must repeat that exact order.
TEST_F(Collection, SeaFallsBackToOverviewCellsAndReselectingRepeatsTheOrder) {
  // Detailed cells only in the south-west corner of the degree tile.
  WriteMapFile(device, "m.multi", GridFile(kLat0, kLon0, 2, 2, 1, 1));
  ASSERT_TRUE(collection.Open(kMapDirectory));
  MapRect const sea = TilesRect(kLat0 + 4, kLon0 + 4, 3, 3);
  collection.Select(sea, SelectMode::Automatic);
  auto const keys = Keys(collection);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(KeyLevel(keys[0]), 3);
  MapRect const land = TilesRect(kLat0, kLon0, 3, 3);
  collection.Select(land, SelectMode::Automatic);
  auto const first = Keys(collection);
  EXPECT_EQ(first.size(), 4u);
  collection.Select(land, SelectMode::Automatic);
  EXPECT_EQ(Keys(collection), first);
  EXPECT_FALSE(collection.Next().has_value());
}

TEST_F(Collection, ACellInTwoFilesIsListedOncePerLowFileBits) {
  // 17 files: 0 and 16 share their low 4 bits, 0 and 1 do not. Files 2..15 are empty maps.
  for (int i = 0; i <= 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.multi", i);
    // Files 2..15 hold an empty MultiFileData, so they are listed without adding cells, and the
    // file numbers of 0, 1 and 16 stay 0, 1 and 16.
    WriteMapFile(device, name, i == 0 || i == 1 || i == 16 ? GridFile(kLat, kLon, 1, 1) : MultiFileData{});
  }
  ASSERT_TRUE(collection.Open(kMapDirectory));
  ASSERT_EQ(collection.Files().size(), 17u);
  collection.Select(TilesRect(kLat, kLon, 1, 1), SelectMode::Detailed);
  auto const keys = Keys(collection);
  ASSERT_EQ(keys.size(), 2u);
  // File 0's key comes first. Only low bits 0 and 1 appear, because file 16 shares bits 0000 with
  // file 0.
  EXPECT_EQ(keys[0] & 15, 0u);
  EXPECT_EQ(keys[1] & 15, 1u);
  auto const visible = collection.Visible();
  EXPECT_EQ(visible[0].FileIndex(), 0);  // file 16's copy was taken for file 0's
}

TEST_F(Collection, DetailMaskAndTheTwoSets) {
  WriteMapFile(device, "m.multi", GridFile(kLat0, kLon0, 4, 6, 1, 1));
  ASSERT_TRUE(collection.Open(kMapDirectory));
  collection.Select(TilesRect(kLat0, kLon0, 8, 8), SelectMode::Automatic);
  std::uint32_t const overview = MakeCellKey(0, kLevelOverview, kLat0, kLon0);
  // The overview key of a 4 x 6 detailed grid is expected to give the mask 0x3F3F3F3F, and a
  // detailed key gives 0.
  EXPECT_EQ(collection.DetailMask(overview), 0x3F3F3F3FULL);
  EXPECT_EQ(collection.DetailMask(MakeCellKey(0, kLevelDetailed, kLat0, kLon0)), 0u);
  // SetSelector returns the set that was active before, so the first call reports 0 and the switch
  // back reports 1.
  EXPECT_EQ(collection.SetSelector(1), 0);
  collection.AddPoint(FineTileCenter(kLat0, kLon0 + 1), kLevelDetailed, false);
  collection.AddPoint(FineTileCenter(kLat0, kLon0 + 1), kLevelDetailed, true);
  EXPECT_EQ(Keys(collection).size(), 1u);
  EXPECT_EQ(collection.SetSelector(0), 1);
  EXPECT_EQ(Keys(collection).size(), 24u);  // set 0 untouched
  // Set 1 holds at most 15 cells.
  collection.SetSelector(1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) collection.AddPoint(FineTileCenter(kLat0 + r, kLon0 + c), kLevelDetailed, true);
  EXPECT_EQ(collection.Visible().size(), 15u);
}

TEST_F(Collection, FullIndexAndFullBlockStoreRefuseFurtherEntries) {
  // 16400 level-one records with both bits: 32800 entries for an index of 32768.
  {
    // The file is built by hand. It has a zeroed header of kMultiHeaderSize bytes with the version
    // at offset 20 and byte 182 set to 3. A 256-byte level-two area follows, whose offset is
    // stored in the level-one table header. The level-one offset goes at header offset 32. The
    // table has the record count at +2, the level-two offset at +4, and then 8-byte records.
    std::vector<std::byte> file(kMultiHeaderSize, std::byte{0});
    detail::StoreU32(file.data() + 20, kMultiVersion);
    file[182] = std::byte{3};
    std::size_t const level2 = file.size();
    file.resize(file.size() + 256);
    std::size_t const level1 = file.size();
    detail::StoreU32(file.data() + 32, static_cast<std::uint32_t>(level1));
    file.resize(level1 + 8 + 16400 * 8);
    detail::StoreU16(file.data() + level1 + 2, 16400);
    detail::StoreU32(file.data() + level1 + 4, static_cast<std::uint32_t>(level2));
    for (std::size_t i = 0; i < 16400; ++i) {
      std::byte * r = file.data() + level1 + 8 + i * 8;
      detail::StoreU16(r, static_cast<std::uint16_t>(i));
      detail::StoreU16(r + 2, i == 0 ? 0x3FFF : 0x3000);  // record 0 names a block past the end
      detail::StoreU32(r + 4, 0);
    }
    std::filesystem::create_directories(device.HostPath("Quilmar K7/VSDB"));
    ASSERT_EQ(platform::WriteFileAtomically(kMapDirectory + "big.multi", file), 0);
  }
  ASSERT_TRUE(collection.Open(kMapDirectory));
  // 16399 records with two entries plus one from record 0 offer 32799 entries. With an index of
  // 32768, 31 of them are refused.
  EXPECT_EQ(collection.Index().size(), kMaxIndexEntries);
  EXPECT_EQ(collection.RefusedRecords(), 1u);
  EXPECT_EQ(collection.RefusedEntries(), 32799u - kMaxIndexEntries);  // record 0 gave one
}

// Each of the 2049 detailed cells sits in its own degree tile, 300 tiles per row of degree tiles,
// so every AddPoint needs a new level-two block. The 2049th is refused once the store holds
// kMaxLevelTwoBlocks.
TEST_F(Collection, LevelTwoStoreHolds2048Blocks) {
  MultiFileData desc;
  for (int t = 0; t < 2049; ++t) {
    int const lat = (t / 300) * 8;
    int const lon = (t % 300) * 8;
    desc.cells.push_back({kLevelDetailed, lat, lon, testing_support::TileCell(kLevelDetailed, lat, lon)});
  }
  WriteMapFile(device, "m.multi", desc);
  ASSERT_TRUE(collection.Open(kMapDirectory));
  for (int t = 0; t < 2049; ++t)
    collection.AddPoint(FineTileCenter((t / 300) * 8, (t % 300) * 8), kLevelDetailed, true);
  EXPECT_EQ(collection.LevelTwoBlocks(), kMaxLevelTwoBlocks);
  EXPECT_EQ(collection.RefusedBlocks(), 1u);
  EXPECT_EQ(collection.Visible().size(), 2048u);
}

TEST_F(Collection, OpenDataPositionsAtTheCellOrFailsBeyondTheFile) {
  auto desc = GridFile(kLat, kLon, 1, 1, 1, 1);
  WriteMapFile(device, "m.multi", desc);
  ASSERT_TRUE(collection.Open(kMapDirectory));
  collection.Select(TilesRect(kLat, kLon, 1, 1), SelectMode::Automatic);
  auto const next = collection.Next();
  ASSERT_TRUE(next.has_value());
  // The written file has its only cell right after the header, so the returned file is positioned
  // at kMultiHeaderSize. A key no file holds gives nullptr.
  core::FileLib * file = collection.OpenData(next->key);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Position(), static_cast<std::int64_t>(kMultiHeaderSize));
  EXPECT_EQ(collection.OpenData(0x12345678), nullptr);
}

}  // namespace

namespace {

// Inputs that once ended the program: each is opened as a map file and every tile of its index
// selected in every mode; the process must get through without a fatal error.
TEST(CollectionRegressions, SavedInputsOpenAndSelectWithoutEndingTheProgram) {
  TempDevice device;
  // Only files whose names start with "multi-" are used. Each is copied over a.multi in turn, and
  // a fresh collection opens it.
  std::filesystem::path const dir = std::filesystem::path(QK7_SOURCE_DIR) / "tests/mapdb/regressions";
  int inputs = 0;
  for (auto const & entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.path().filename().string().starts_with("multi-")) continue;
    ++inputs;
    std::filesystem::create_directories(device.HostPath("Quilmar K7/VSDB"));
    std::filesystem::copy_file(entry.path(), device.HostPath("Quilmar K7/VSDB/a.multi"),
                               std::filesystem::copy_options::overwrite_existing);
    CQuilGridCollection collection;
    ASSERT_TRUE(collection.Open(kMapDirectory));
    // The loop runs over a copy of the index. Each tile number turns back into its degree tile's
    // south-west fine tile. For example, 137 * 360 + 198 gives row 1096 and column 1584, and the
    // window spans its 8 x 8 fine tiles.
    for (TileIndexEntry const & e : std::vector(collection.Index())) {
      int const lat = e.tile / 360 * 8;
      int const lon = e.tile % 360 * 8;
      for (auto mode : {SelectMode::Automatic, SelectMode::Detailed, SelectMode::Overview}) {
        collection.Select({FineTileCenter(lat, lon).x, FineTileCenter(lat, lon).y,
                           FineTileCenter(lat + 7, lon + 7).x, FineTileCenter(lat + 7, lon + 7).y},
                          mode);
        while (collection.Next()) {}
      }
    }
  }
  // This fails when the directory holds no matching input, so the test cannot pass without running
  // anything.
  EXPECT_GT(inputs, 0);
}

TEST(CollectionRegressions, OverviewRecordsOfATypeTwoFileAreNotIndexed) {
  TempDevice device;
  MultiFileData desc = GridFile(kLat0, kLon0, 1, 1, 1, 1);
  // With fileType 2, the file's overview record is counted as refused, and only its detailed entry
  // goes into the index.
  desc.fileType = 2;
  WriteMapFile(device, "m.multi", desc);
  CQuilGridCollection collection;
  ASSERT_TRUE(collection.Open(kMapDirectory));
  EXPECT_EQ(collection.RefusedRecords(), 1u);
  ASSERT_EQ(collection.Index().size(), 1u);
  EXPECT_EQ(collection.Index()[0].Level(), 0);  // detailed cells of a file that is not type 3
}

}  // namespace
