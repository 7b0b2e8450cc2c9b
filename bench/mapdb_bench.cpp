// The map cell: load through the cache and decode everything, against inflating the same block
// bytes with plain zlib calls. Also reports the memory the cache charges per cell and checks
// that the 128 MiB limit evicts.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

#include "mapdb/area_iterator.hpp"
#include "mapdb/byte_reader.hpp"
#include "mapdb/generated_cell.hpp"
#include "mapdb/grid_database.hpp"
#include "mapdb/map_writer.hpp"
#include "mapdb/point_iterator.hpp"
#include "mapdb/road_iterator.hpp"
#include "platform/device_fs.hpp"

namespace {

using namespace mapdb;

// Tile indices of the dense cell; its centre, the database path and the tiles in
// BM_MemoryLimitEvicts are all derived from them.
constexpr int kLat = 1101;
constexpr int kLon = 1588;

struct Fixture {
  std::vector<std::byte> cell;                   // the encoded dense cell
  std::vector<std::vector<std::byte>> streams;   // its compressed streams, for the baseline
  std::filesystem::path root;
  Fixture() {
    // These counts are the ones BM_FullDecode checks after decoding.
    testing_support::GeneratedCellOptions o{.roads = 2000, .areas = 1500, .points = 500,
                                            .nodes = 6000, .seed = 77};
    CellData desc = testing_support::GenerateCell(o);
    // The cell's centre is placed at its tile's centre, so selecting a view at that point finds
    // it.
    MapPoint const c = FineTileCenter(kLat, kLon);
    desc.centerX = c.x;
    desc.centerY = c.y;
    std::string error;
    if (!EncodeCell(desc, cell, error)) throw std::runtime_error(error);
    CollectStreams();
    // A random suffix keeps concurrent runs from sharing a directory.
    root = std::filesystem::temp_directory_path() / ("qk7-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root / "VSDB");
    platform::SetDeviceRoot(root);
    MultiFileData m;
    m.cells.push_back({kLevelDetailed, kLat, kLon, cell});
    // WriteMultiFile reports success as 0.
    if (WriteMultiFile("/VSDB/dense.multi", m, error) != 0) throw std::runtime_error(error);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Walks the cell's blocks the way the readers do and keeps each compressed stream's bytes.
  void CollectStreams() {
    // Walks 12-byte-headed blocks from at until raw output bytes are covered. Blocks carrying the
    // compressed magic advance by their stored size, others by their raw size. The spanned bytes
    // are recorded and the end offset returned; for example, raw 70000 in blocks of 32768, 32768
    // and 4464 takes three blocks.
    auto blocksFrom = [&](std::size_t at, std::size_t raw) {
      std::size_t const start = at;
      std::size_t done = 0;
      while (done < raw) {
        std::uint32_t const magic = detail::LoadU32(cell.data() + at);
        std::uint32_t const rawSize = detail::LoadU32(cell.data() + at + 4);
        std::uint32_t const stored = detail::LoadU32(cell.data() + at + 8);
        at += 12 + (magic == 0x04C47530 ? stored : rawSize);
        done += rawSize;
      }
      streams.emplace_back(cell.begin() + static_cast<std::ptrdiff_t>(start), cell.begin() + static_cast<std::ptrdiff_t>(at));
      return at;
    };
    auto u32 = [&](std::size_t at) { return detail::LoadU32(cell.data() + at); };
    // Words at offsets 16, 20, 24 and 28 of the cell give the section offsets; each call below
    // takes a stream's start and raw length from its section's header fields.
    std::size_t const text = u32(16), route = u32(20), points = u32(24), background = u32(28);
    blocksFrom(text + 40, u32(text));
    std::uint32_t const nodes = detail::LoadU16(cell.data() + route + 18);
    // The raw length here is four bytes per node plus the 32-bit field at route + 8.
    blocksFrom(route + 24, nodes * 4 + u32(route + 8));
    blocksFrom(route + u32(route + 4), u32(route + 12));
    blocksFrom(route + u32(route), detail::LoadU16(cell.data() + route + 16));
    blocksFrom(background + 8, u32(background));
    // The second points stream starts where the first ends, hence the returned offset.
    std::size_t const part2 = blocksFrom(points + 12, u32(points));
    blocksFrom(part2, u32(points + 4));
  }
};

Fixture & Data() {
  static Fixture f;
  return f;
}

// Baseline: every block of the cell inflated with zlib's one-shot call, in one loop.
void BM_PlainInflate(benchmark::State & state) {
  auto const & f = Data();
  // Every block's raw size must fit these 32,768 bytes.
  std::vector<Bytef> out(32768);
  std::size_t rawTotal = 0;
  for (auto _ : state) {
    rawTotal = 0;
    for (auto const & s : f.streams) {
      std::size_t at = 0;
      while (at < s.size()) {
        std::uint32_t const magic = detail::LoadU32(s.data() + at);
        std::uint32_t const raw = detail::LoadU32(s.data() + at + 4);
        std::uint32_t const stored = detail::LoadU32(s.data() + at + 8);
        uLongf length = out.size();
        if (magic == 0x04C47530) {
          uncompress(out.data(), &length, reinterpret_cast<Bytef const *>(s.data() + at + 12), stored);
          at += 12 + stored;
        } else {
          std::memcpy(out.data(), s.data() + at + 12, raw);
          at += 12 + raw;
        }
        // raw_bytes beside cell_bytes shows how much the cell's blocks expand.
        rawTotal += raw;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["raw_bytes"] = static_cast<double>(rawTotal);
  state.counters["cell_bytes"] = static_cast<double>(f.cell.size());
}

// (a) The cell loaded through the cache: select, open, read every block, name preferences.
void BM_LoadThroughCache(benchmark::State & state) {
  // Called only so the fixture exists, with its files and device root in place, before the
  // directory is opened.
  Data();
  GridDatabase db;
  db.OpenDirectory("/VSDB/");
  MapPoint const c = FineTileCenter(kLat, kLon);
  std::int64_t charged = 0;
  for (auto _ : state) {
    // The cache is cleared, so every iteration reads the cell from the file instead of reusing it.
    db.Cache().Clear();
    db.SelectView({c.x, c.y, c.x, c.y}, SelectMode::Detailed);
    QuilGridCell * cell = db.LoadNext();
    if (cell == nullptr || !cell->Has(cell_flags::kRoads)) state.SkipWithError("cell did not load");
    else charged = cell->bytesAllocated;
  }
  state.counters["charged_bytes_per_cell"] = static_cast<double>(charged);
}

// (b) Every road with shape and lengths, every area with geometry, every point with texts.
void BM_FullDecode(benchmark::State & state) {
  auto const & f = Data();
  MemoryCellSource source(f.cell);
  QuilGridCell cell;
  // Read once outside the loop, so only the iterators' decoding is timed.
  ReadCell(source, cell);
  std::vector<MapPoint> shape(8192);
  std::vector<MapPoint> area(kAreaDrawCapacity);
  RoadRecord road;
  AreaRecord a;
  PointRecord p;
  std::int64_t length = 0;
  int roads = 0, areas = 0, points = 0;
  for (auto _ : state) {
    roads = areas = points = 0;
    RoadIterator ri;
    ri.Begin(cell);
    while (ri.Next(road, shape, true)) {
      // The length accumulates across iterations and is kept live by DoNotOptimize, so the road
      // decode cannot be dropped.
      length += road.nodes[0].lengthM;
      ++roads;
    }
    AreaIterator ai;
    ai.Begin(cell);
    while (ai.Decode(a, area)) ++areas;
    PointIterator pi;
    pi.Begin(cell);
    while (pi.Decode(p)) ++points;
    benchmark::DoNotOptimize(length);
  }
  // The counts come from the last iteration only.
  if (roads != 2000 || areas != 1500 || points != 500) state.SkipWithError("decode incomplete");
  state.counters["roads"] = roads;
  state.counters["areas"] = areas;
  state.counters["points"] = points;
}

// The whole path: load through the cache and decode everything.
void BM_LoadAndDecode(benchmark::State & state) {
  Data();
  GridDatabase db;
  db.OpenDirectory("/VSDB/");
  MapPoint const c = FineTileCenter(kLat, kLon);
  std::vector<MapPoint> shape(8192);
  RoadRecord road;
  AreaRecord a;
  PointRecord p;
  for (auto _ : state) {
    db.Cache().Clear();
    db.SelectView({c.x, c.y, c.x, c.y}, SelectMode::Detailed);
    QuilGridCell * cell = db.LoadNext();
    RoadIterator ri;
    ri.Begin(*cell);
    while (ri.Next(road, shape, true)) {}
    AreaIterator ai;
    ai.Begin(*cell);
    while (ai.Decode(a, shape)) {}
    PointIterator pi;
    pi.Begin(*cell);
    while (pi.Decode(p)) {}
  }
}

// The 128 MiB limit: copies of the dense cell on many tiles, loaded one after another; the
// charge must stay within the limit plus one cell and cells must be evicted.
void BM_MemoryLimitEvicts(benchmark::State & state) {
  auto const & f = Data();
  MemoryCellSource probe(f.cell);
  QuilGridCell one;
  ReadCell(probe, one);
  // The charge for one cell, measured by reading it from memory.
  std::uint64_t const perCell = static_cast<std::uint64_t>(one.bytesAllocated);
  // Forty cells more than the limit holds; for example, at 1 MiB per cell, 128 + 40 = 168 cells.
  int const cells = static_cast<int>(kDefaultCacheMemoryLimit / perCell) + 40;
  std::filesystem::create_directories(f.root / "MANY");
  MultiFileData m;
  // Tiles are laid out in rows of 40 longitudes: i = 85 goes to kLat + 2, kLon + 5.
  for (int i = 0; i < cells; ++i) m.cells.push_back({kLevelDetailed, kLat + i / 40, kLon + i % 40, f.cell});
  std::string error;
  if (WriteMultiFile("/MANY/many.multi", m, error) != 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::uint64_t peak = 0;
  std::size_t cached = 0;
  for (auto _ : state) {
    GridDatabase db;
    db.OpenDirectory("/MANY/");
    MapPoint const sw = FineTileCenter(kLat, kLon);
    // kLat + cells / 40 and kLon + 39 bound every row, including a partial last one.
    MapPoint const ne = FineTileCenter(kLat + cells / 40, kLon + 39);
    db.SelectView({sw.x, sw.y, ne.x, ne.y}, SelectMode::Detailed);
    while (db.LoadNext() != nullptr) peak = std::max(peak, db.Cache().BytesInUse());
    // Read after the whole view has loaded, while peak is sampled after each LoadNext.
    cached = db.Cache().CachedCount();
  }
  state.counters["cells_loaded"] = cells;
  state.counters["cells_cached_at_end"] = static_cast<double>(cached);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  // Fails when every cell stayed cached or when the peak went past the limit plus one cell.
  if (cached >= static_cast<std::size_t>(cells) || peak > kDefaultCacheMemoryLimit + perCell)
    state.SkipWithError("the memory limit did not evict");
}

BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadThroughCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAndDecode)->Unit(benchmark::kMicrosecond);
// A single iteration: the file is written once and one pass through the view is the check.
BENCHMARK(BM_MemoryLimitEvicts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
