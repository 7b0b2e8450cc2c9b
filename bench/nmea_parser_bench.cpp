// The NMEA parser alone, in sentences per second, beside the checksum check it follows (the
// baseline every line pays). Input: every line of the shared receiver logs, or a small built-in
// cycle when they are absent.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gps/nmea_parser.hpp"
#include "platform/device_fs.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LoadLines() {
  std::vector<std::string> lines;
  fs::path const dir = fs::path(QK7_SHARED_DIR) / "nmea";
  std::error_code ec;
  for (auto const & entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line + "\n");
  }
  if (lines.empty()) {
    for (std::string body : {"$GPRMC,225308,A,4527.458,S,16709.165,E,010.0,094.5,060601,024.1,E",
                             "$GPGGA,225308,4527.458,S,16709.165,E,1,05,2.1,14.7,M,1.1,M,,",
                             "$GPGSA,A,3,01,,,,13,20,22,,,,28,,3.1,2.1,2.0",
                             "$GPGSV,3,1,11,01,78,221,47,03,09,042,00,04,05,242,00,06,04,149,00"}) {
      gps::AppendChecksum(body);
      lines.push_back(body + "\r\n");
    }
  }
  return lines;
}

std::vector<std::string> const & Lines() {
  static std::vector<std::string> const lines = LoadLines();
  return lines;
}

// The lines without GSV messages past the third, which append to the error file each time: the
// parser's own cost without that file traffic.
std::vector<std::string> const & QuietLines() {
  static std::vector<std::string> const lines = [] {
    std::vector<std::string> quiet;
    for (std::string const & line : Lines()) {
      bool const gsv = line.size() > 8 && line.compare(3, 4, "GSV,") == 0;
      if (!gsv || gps::FieldToInt(gps::NmeaFields(line.substr(7))[2]) <= 3) quiet.push_back(line);
    }
    return quiet;
  }();
  return lines;
}

void BM_ChecksumOnly(benchmark::State & state) {
  auto const & lines = Lines();
  std::size_t passed = 0;
  for (auto _ : state)
    for (std::string const & line : lines) passed += gps::VerifyChecksum(line);
  benchmark::DoNotOptimize(passed);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ChecksumOnly);

template <std::vector<std::string> const & (*Input)()>
void BM_ChecksumAndParse(benchmark::State & state) {
  auto const & lines = Input();
  gps::NmeaParser parser;
  std::size_t accepted = 0;
  for (auto _ : state)
    for (std::string const & line : lines)
      accepted += gps::VerifyChecksum(line) && parser.ParseLine(line);
  if (accepted == 0) state.SkipWithError("no line was accepted");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK_TEMPLATE(BM_ChecksumAndParse, Lines);
BENCHMARK_TEMPLATE(BM_ChecksumAndParse, QuietLines);

}  // namespace

int main(int argc, char ** argv) {
  // A throw-away device, so the raw-data log and error file never reach the user's.
  fs::path const root = fs::temp_directory_path() / ("qk7-bench-" + std::to_string(getpid()));
  platform::SetDeviceRoot(root);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
