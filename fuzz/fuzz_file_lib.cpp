// The archive and block reader on untrusted bytes: the input is both an archive "VSDB.afl"
// (every member it names is opened and read in several ways) and a plain data file holding
// compressed records; the block decoder also reads it from memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/afl_directory.hpp"
#include "core/compressed_block.hpp"
#include "core/file_lib.hpp"
#include "fuzz/fuzz_device.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace {

std::string g_root;

void WriteHost(std::string const & path, uint8_t const * data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<char const *>(data), static_cast<std::streamsize>(size));
}

void ReadMember(core::FileLib & f, std::size_t chunk) {
  std::vector<std::byte> buffer(chunk);
  for (int i = 0; i < 64; ++i) {
    std::size_t n = 0;
    if (!f.Read(buffer, n) || n < chunk) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  g_root = MakeFuzzDevice("filelib");
  platform::Device().CreateDirectories("/VSDB");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const * data, size_t size) {
  auto const bytes = std::span(reinterpret_cast<std::byte const *>(data), size);

  // Blocks straight from memory.
  {
    core::BlockDecoder decoder;
    std::vector<std::byte> out(40000);
    core::MemorySource one(bytes);
    (void)decoder.DecodeBlock(one, out);
    core::MemorySource stream(bytes);
    std::vector<std::byte> small(2500);
    (void)decoder.DecodeStream(stream, small, core::kDirectoryBlockUnit);
  }

  WriteHost(g_root + "/VSDB.afl", data, size);
  WriteHost(g_root + "/VSDB/plain.bin", data, size);

  core::FileLib f("fuzz");
  std::vector<std::string> names = {"m", "plain.bin"};
  {
    platform::File archive = platform::File::Open("/VSDB.afl", platform::OpenMode::Read);
    core::BlockDecoder decoder;
    core::AflDirectory directory;
    if (archive.IsOpen() && directory.Read(archive, decoder)) {
      for (std::size_t i = 0; i < directory.Count() && i < 8; ++i)
        if (auto const name = directory.Name(i)) names.emplace_back(*name);
    }
  }
  for (std::string const & name : names) {
    if (f.Open("/VSDB/" + name) < 0) continue;
    ReadMember(f, 4096);
    f.Seek(0, core::SeekMode::Begin);
    ReadMember(f, 1 + size % 977);
    f.Seek(f.Size() / 2, core::SeekMode::Begin);
    ReadMember(f, 32768);
    f.Seek(size > 0 ? data[0] : 0, core::SeekMode::Begin);
    std::vector<std::byte> record(size > 1 ? 1 + data[1] * 300 : 40000);
    (void)f.ReadCompressedBlock(record);
    f.Close();
  }
  // The input as a stream of compressed records from its start, through a plain file of a
  // small block size.
  if (f.OpenPlain("/VSDB/plain.bin", 256 + static_cast<int>(size % 1000)) == 0) {
    std::vector<std::byte> record(size > 5 ? 1 + (data[4] | data[5] << 8) : 40000);
    for (int i = 0; i < 4 && f.ReadCompressedBlock(record); ++i) {
    }
  }
  return 0;
}
