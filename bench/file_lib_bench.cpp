// Reading a 900 KB archive member sequentially in 4 KB reads through FileLib, against inflating
// the same blocks with plain zlib calls in one loop (the blocks already in memory).
//   build/bench/bench/file_lib_bench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/afl_directory.hpp"
#include "core/block_writer.hpp"
#include "core/file_lib.hpp"
#include "platform/device_fs.hpp"

namespace {

// 900 KiB is 921,600 bytes, exactly 225 reads of 4096 bytes.
constexpr std::size_t kMemberSize = 900 * 1024;
constexpr std::size_t kReadSize = 4096;

// Text-like bytes that deflate to about a third, as map and index data do.
std::vector<std::byte> MemberData() {
  static char const * const words[] = {"utca", "tér", "körút", "Budapest", "Szeged", "12",
                                       "Kossuth", "Petőfi", "út", "híd", "1024", "sor"};
  std::mt19937 rng(42);
  std::vector<std::byte> data;
  data.reserve(kMemberSize);
  while (data.size() < kMemberSize) {
    // The modulus must stay equal to the number of words in the table.
    std::string w = words[rng() % 12];
    // One word in five ends with a newline instead of a space, and one in seven also gets one
    // arbitrary byte appended.
    w += (rng() % 5 == 0) ? '\n' : ' ';
    if (rng() % 7 == 0) w += static_cast<char>(rng());
    // The last word is cut off where needed, so the data is exactly kMemberSize bytes.
    for (char c : w)
      if (data.size() < kMemberSize) data.push_back(static_cast<std::byte>(c));
  }
  return data;
}

// Builds the archive once, writes it to a scratch device and records where each block of its
// member lies.
struct Fixture {
  std::string root;
  std::vector<std::byte> data;
  std::vector<std::byte> archive;
  std::vector<std::pair<std::size_t, std::size_t>> blocks;  // offset, length in the archive

  Fixture() {
    // mkdtemp replaces the XXXXXX in place; if it fails, /tmp is used instead.
    char pattern[] = "/dev/shm/qk7-bench-XXXXXX";
    char * dir = mkdtemp(pattern);
    root = dir != nullptr ? dir : "/tmp";
    // Set before any open, so "/DATA.afl" and "/DATA/member.bin" resolve inside this root.
    platform::SetDeviceRoot(root);
    data = MemberData();
    core::AflWriter writer;
    std::string error;
    // Neither benchmark can run without the archive, so a build failure aborts.
    if (!writer.AddMember("member.bin", data, error) || !writer.Build(archive, error)) std::abort();
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before it is reopened below.
    std::ofstream(root + "/DATA.afl", std::ios::binary)
        .write(reinterpret_cast<char const *>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
    // Block boundaries from the directory, as the reader finds them.
    platform::File file = platform::File::Open("/DATA.afl", platform::OpenMode::Read);
    core::BlockDecoder decoder;
    core::AflDirectory directory;
    if (!file.IsOpen() || !directory.Read(file, decoder)) std::abort();
    // Element k is where block k of member 0 starts; the length of block k is starts[k + 1] −
    // starts[k], so count + 1 entries are needed.
    auto const starts = directory.BlockStarts(0);
    // Ceiling division: a member of 2.5 block units takes 3 blocks.
    std::size_t const count = (kMemberSize + core::kDataBlockUnit - 1) / core::kDataBlockUnit;
    for (std::size_t k = 0; k < count; ++k)
      blocks.emplace_back(starts[k], starts[k + 1] - starts[k]);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// A function-local static, built on the first call, which each benchmark makes before its timed
// loop; it is destroyed at exit, which removes the scratch directory.
Fixture & Data() {
  static Fixture fixture;
  return fixture;
}

// zlib's running CRC-32. Chaining the result through successive chunks, starting from 0, gives the
// CRC of the whole sequence.
std::uint32_t Checksum(std::uint32_t crc, std::byte const * p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<Bytef const *>(p),
                                          static_cast<uInt>(n)));
}

void BM_FileLibSequential4K(benchmark::State & state) {
  Fixture & fx = Data();
  core::FileLib reader("bench");
  std::vector<std::byte> buffer(kReadSize);
  std::uint32_t crc = 0;
  for (auto _ : state) {
    // The path names member.bin inside the DATA.afl written by the fixture.
    if (reader.Open("/DATA/member.bin") < 0) state.SkipWithError("open failed");
    crc = 0;
    for (;;) {
      std::size_t n = 0;
      if (!reader.Read(buffer, n)) state.SkipWithError("read failed");
      crc = Checksum(crc, buffer.data(), n);
      // A short read ends the member. Because 921,600 is 225 × 4096, a 226th read returning fewer
      // bytes is needed, and a zero-byte read leaves the CRC unchanged.
      if (n < kReadSize) break;
    }
    reader.Close();
    benchmark::DoNotOptimize(crc);
  }
  // Only the last iteration's CRC is compared with the CRC of the source bytes.
  if (crc != Checksum(0, fx.data.data(), fx.data.size())) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

void BM_PlainInflate(benchmark::State & state) {
  Fixture & fx = Data();
  // One block unit of output space, since a block's raw bytes are copied or inflated into this
  // buffer whole.
  std::vector<std::byte> out(core::kDataBlockUnit);
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = 0;
    for (auto const & [offset, length] : fx.blocks) {
      std::byte const * block = fx.archive.data() + offset;
      std::uint32_t magic = 0;
      std::uint32_t raw = 0;
      std::uint32_t stored = 0;
      // The 12-byte block header holds three 32-bit words: magic, raw length and stored length.
      // memcpy avoids unaligned loads.
      std::memcpy(&magic, block, 4);
      std::memcpy(&raw, block + 4, 4);
      std::memcpy(&stored, block + 8, 4);
      // On input, uncompress reads this as the buffer's capacity; on output, it holds the bytes
      // produced.
      uLongf produced = out.size();
      // A stored block's payload is its raw bytes; any other block is inflated from its stored
      // length.
      if (magic == core::kBlockMagicStored) {
        std::memcpy(out.data(), block + 12, raw);
        produced = raw;
      } else if (uncompress(reinterpret_cast<Bytef *>(out.data()), &produced,
                            reinterpret_cast<Bytef const *>(block + 12), stored) != Z_OK) {
        state.SkipWithError("inflate failed");
      }
      crc = Checksum(crc, out.data(), produced);
    }
    benchmark::DoNotOptimize(crc);
  }
  if (crc != Checksum(0, fx.data.data(), fx.data.size())) state.SkipWithError("wrong bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

// The run line turns on random interleaving, so the two benchmarks alternate across repetitions.
BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileLibSequential4K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
