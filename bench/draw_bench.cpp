// The drawing engine at the map view's doubled buffer of 960 × 1280 (a 480 × 640 screen):
// down-sampling against a plain copy of the same bytes, anti-aliased polygon fill, wide lines.
// Run: build/bench/bench/draw_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/line_draw.hpp"
#include "draw/poly_draw.hpp"

namespace {

// Every benchmark allocates its buffers at this size with 16 bits per pixel, so one full buffer is
// 960 × 1280 × 2 = 2,457,600 bytes.
constexpr int kWidth = 960;
constexpr int kHeight = 1280;

// Every pixel gets the low 16 bits of a Mersenne Twister with a fixed seed, so each run and each
// benchmark starts from the same pixels.
void FillNoise(draw::CBitmapDraw & s) {
  std::mt19937 rng(7);
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) s.Row16(y)[x] = static_cast<std::uint16_t>(rng());
}

// Copies exactly the bytes AntialiasW reads from its source, giving the figure that the
// down-sampling throughput is set against.
void BM_MemcpyBaseline(benchmark::State & state) {
  draw::CBitmapDraw src, dst;
  src.Allocate(kWidth, kHeight, 16);
  dst.Allocate(kWidth, kHeight, 16);
  FillNoise(src);
  std::size_t const bytes = std::size_t{kWidth} * kHeight * 2;
  for (auto _ : state) {
    std::memcpy(dst.Data(), src.Data(), bytes);
    // Together with ClobberMemory this keeps the compiler from dropping the copy, whose result is
    // never read.
    benchmark::DoNotOptimize(dst.Data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_AntialiasW(benchmark::State & state) {
  draw::CBitmapDraw src, dst;
  src.Allocate(kWidth, kHeight, 16);
  // The target is half the source in each direction, 480 × 640, which is what AntialiasW writes
  // into.
  dst.Allocate(kWidth / 2, kHeight / 2, 16);
  FillNoise(src);
  for (auto _ : state) {
    src.AntialiasW(dst);
    benchmark::DoNotOptimize(dst.Data());
    benchmark::ClobberMemory();
  }
  // Throughput is counted on the 2,457,600 source bytes, not on the quarter-size output, so
  // bytes/s matches the memcpy baseline.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 2);
}

// Star-shaped polygons of 5–50 points, 4–200 pixels across, in quarter pixels, with their
// areas in pixels.
struct PolygonSet {
  // Vertex coordinates are in quarter pixels, that is, pixel positions times 4.
  std::vector<std::vector<draw::Point16>> polygons;
  // The sum of the absolute areas of all polygons in whole pixels, counted before any clipping to
  // the buffer.
  double pixels = 0;
};

// Seed 11 is fixed, so every run fills the same polygons.
PolygonSet MakePolygons(int count) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> points(5, 50);
  std::uniform_real_distribution<double> unit(0, 1);
  PolygonSet set;
  for (int i = 0; i < count; ++i) {
    int const n = points(rng);
    // The product of two uniforms skews toward small shapes; the radius runs from 2 to 100 pixels,
    // so shapes are 4 to 200 pixels across.
    double const radius = 2 + 98 * unit(rng) * unit(rng);
    // Centres fall anywhere on the buffer, so polygons near an edge reach past it.
    double const cx = kWidth * unit(rng), cy = kHeight * unit(rng);
    std::vector<draw::Point16> poly;
    double area = 0;
    for (int k = 0; k < n; ++k) {
      double const a = 2 * M_PI * k / n;
      // Each vertex sits between half and all of the radius, at evenly spaced angles in order, so
      // the outline is star-shaped and never crosses itself.
      double const r = radius * (0.5 + 0.5 * unit(rng));
      // The largest value is 4 × (1280 + 100) = 5520 and the smallest is 4 × −100 = −400, so every
      // coordinate fits in 16 bits.
      poly.push_back({static_cast<std::int16_t>(4 * (cx + r * std::cos(a))),
                      static_cast<std::int16_t>(4 * (cy + r * std::sin(a)))});
    }
    for (int k = 0; k < n; ++k) {
      auto const & p = poly[k];
      auto const & q = poly[(k + 1) % n];
      // Shoelace formula, giving the signed area in square quarter pixels.
      area += (double(p.x) * q.y - double(q.x) * p.y) / 2;
    }
    // One pixel is 4 × 4 quarter pixels, hence the division by 16. For example, a 4-pixel square
    // is 16 units a side, so 256 / 16 = 16 pixels; abs drops the orientation sign.
    set.pixels += std::abs(area) / 16;
    set.polygons.push_back(std::move(poly));
  }
  return set;
}

void BM_PolygonFill(benchmark::State & state) {
  draw::CBitmapDraw surface;
  surface.Allocate(kWidth, kHeight, 16);
  draw::CPolyDraw poly;
  // The polygon drawer writes straight into the surface's pixel memory.
  poly.SetBuffer(kWidth, kHeight, surface.Data(), 16);
  PolygonSet const set = MakePolygons(2000);
  std::uint32_t colour = 0x336699;
  for (auto _ : state) {
    for (auto const & p : set.polygons) {
      // The colour steps by 0x010203 for each polygon and carries over between iterations, so
      // successive fills differ.
      poly.SetColor(colour += 0x010203);
      poly.FillPolygon(p, true);
    }
    benchmark::ClobberMemory();
  }
  // kIsRate divides the totals by elapsed time; pixels/s uses the geometric areas, including parts
  // outside the buffer.
  state.counters["polygons/s"] = benchmark::Counter(
      static_cast<double>(set.polygons.size()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pixels/s"] =
      benchmark::Counter(set.pixels * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_WideLines(benchmark::State & state) {
  draw::CBitmapDraw surface;
  surface.Allocate(kWidth, kHeight, 16);
  draw::LineDraw line;
  line.SetGeometry(kWidth, kHeight, surface.Data(), 16);
  line.SetWidth(3);
  line.SetPenColor(0x886666);
  line.SetFillColor(0xFFFFFF);
  std::mt19937 rng(5);
  // Start points reach 50 pixels past each edge and offsets go up to ±120, so some segments lie
  // partly or wholly outside the buffer.
  std::uniform_int_distribution<int> x(-50, kWidth + 50), y(-50, kHeight + 50), len(-120, 120);
  struct Segment {
    int x0, y0, x1, y1;
  };
  std::vector<Segment> segments;
  for (int i = 0; i < 10000; ++i) {
    int const ax = x(rng), ay = y(rng);
    segments.push_back({ax, ay, ax + len(rng), ay + len(rng)});
  }
  for (auto _ : state) {
    for (auto const & s : segments) line.DrawLine(s.x0, s.y0, s.x1, s.y1, false);
    benchmark::ClobberMemory();
  }
  // 10000.0 must match the segment count built above.
  state.counters["lines/s"] =
      benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AntialiasW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolygonFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
