// 1,000,000 forward projections, unrotated and rotated, against a loop of the two plain 64-bit
// multiplies they are built on (same points, same multipliers).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "mapview/map_projection.hpp"

namespace {

constexpr int kPoints = 1000000;

// Built once with seed 11, and shared by every benchmark and by the agreement check.
std::vector<mapview::MapPoint> const & Points() {
  static std::vector<mapview::MapPoint> const points = [] {
    std::mt19937 rng(11);
    mapview::MapProjection const p;
    std::vector<mapview::MapPoint> v(kPoints);
    // rng() % 40000 − 20000 gives offsets from −20000 to 19999 around a default projection's
    // centre.
    for (auto & q : v)
      q = {p.Centre().x + int(rng() % 40000) - 20000, p.Centre().y + int(rng() % 40000) - 20000};
    return v;
  }();
  return points;
}

// A 480 × 640 screen with rotation 1234; the flag decides whether that rotation is applied.
mapview::MapProjection Projection(bool rotated) {
  mapview::MapProjection p;
  p.SetScreenSize(480, 640);
  p.SetRotation(1234, rotated);
  return p;
}

void BM_PlainMultiplies(benchmark::State & state) {
  auto const & points = Points();
  auto const p = Projection(false);
  // 64-bit multipliers and centre, so the products do not overflow before the shift.
  std::int64_t const mx = p.Mx(), my = p.My(), cx = p.Centre().x, cy = p.Centre().y;
  std::int32_t const hw = p.BufferWidthSub() / 2, hh = p.BufferHeightSub() / 2;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (auto const & q : points) {
      // The high 32 bits of offset × multiplier, plus half the buffer width. The y offset is taken
      // as cy − q.y, so a larger map y lands higher on the screen.
      sum += static_cast<std::int32_t>(((q.x - cx) * mx) >> 32) + hw;
      sum += static_cast<std::int32_t>(((cy - q.y) * my) >> 32) + hh;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

template <bool kRotated> void BM_ToScreen(benchmark::State & state) {
  auto const & points = Points();
  auto const p = Projection(kRotated);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (auto const & q : points) {
      auto const s = p.ToScreen(q);
      sum += s.x + s.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The plain loop computes what the unrotated transform computes.
[[maybe_unused]] bool const kAgree = [] {
  // Runs during static initialization, before main, and checks only x for the first 1000 points; a
  // mismatch aborts, so the baseline cannot time different work.
  auto const p = Projection(false);
  for (int i = 0; i < 1000; ++i) {
    auto const & q = Points()[i];
    auto const s = p.ToScreen(q);
    if (s.x != static_cast<std::int32_t>(((q.x - std::int64_t{p.Centre().x}) * p.Mx()) >> 32) +
                   p.BufferWidthSub() / 2) {
      std::fprintf(stderr, "plain loop and projection disagree\n");
      std::abort();
    }
  }
  return true;
}();

// Units are milliseconds: each iteration is a million points.
BENCHMARK(BM_PlainMultiplies)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ToScreen, false)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ToScreen, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
