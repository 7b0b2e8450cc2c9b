// Street-name labels: 1,000 texts of 12 characters at random angles with halo, drawn into the
// doubled drawing buffer of a 480 x 640 screen (960 x 1280), with the 11 px bold map font built
// by our font compiler from Liberation Sans.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "draw/font_draw.hpp"
#include "draw/vmf_writer.hpp"
#include "tools/fontc/font_compiler.hpp"

namespace {

constexpr int kW = 960;
constexpr int kH = 1280;
constexpr int kLabels = 1000;

struct Label {
  int x, y, angle;
  std::string text;
};

std::vector<Label> MakeLabels() {
  // Windows-1250 / ISO 8859-2 letters of Hungarian street names.
  std::string const letters = "abcdefghijklmnoprstuvyz\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB";
  std::mt19937 rng(7);
  std::vector<Label> labels;
  for (int i = 0; i < kLabels; ++i) {
    Label l{int(rng() % kW), int(rng() % kH), int(rng() % 360), {}};
    for (int c = 0; c < 12; ++c) l.text += letters[rng() % letters.size()];
    l.text[0] = 'K';
    labels.push_back(std::move(l));
  }
  return labels;
}

void BM_StreetLabels(benchmark::State & state) {
  draw::VmfTables tables;
  fontc::FontReport report;
  std::string error;
  fontc::FontOptions options;
  options.bold = true;
  if (!fontc::CompileFont("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", options,
                          tables, report, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto const bytes = draw::WriteVmf(tables);
  draw::MemoryFontInput in(bytes);
  draw::CFontDraw font;
  font.LoadFont(in);
  font.SetHaloStrength(16);
  std::vector<std::uint16_t> pixels(kW * kH, 0xF79E);
  font.SetGeometry(kW, kH, pixels.data(), 16);
  auto const labels = MakeLabels();
  for (auto _ : state) {
    for (auto const & l : labels) font.DrawText(l.x, l.y, l.text, l.angle);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["labels/s"] =
      benchmark::Counter(double(kLabels) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreetLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
