#include "draw/vmf_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace draw {
namespace {

constexpr std::uint32_t kMagicZlib = 0x04C47530;
constexpr std::uint32_t kMagicStored = 0x24C47532;
constexpr std::size_t kBlockUnit = 32768;

void AppendU32(std::vector<std::byte> & out, std::uint32_t v) {
  auto const * p = reinterpret_cast<std::byte const *>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

void AppendBytes(std::vector<std::byte> & out, std::span<std::byte const> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// One block per unit: deflated at level 9, or stored when that is not smaller.
void AppendStream(std::vector<std::byte> & out, std::span<std::byte const> data) {
  std::vector<Bytef> packed(compressBound(kBlockUnit));
  for (std::size_t pos = 0; pos < data.size(); pos += kBlockUnit) {
    auto const piece = data.subspan(pos, std::min(kBlockUnit, data.size() - pos));
    uLongf packedSize = packed.size();
    bool const deflated =
        compress2(packed.data(), &packedSize, reinterpret_cast<Bytef const *>(piece.data()),
                  piece.size(), 9) == Z_OK &&
        packedSize < piece.size();
    AppendU32(out, deflated ? kMagicZlib : kMagicStored);
    AppendU32(out, static_cast<std::uint32_t>(piece.size()));
    AppendU32(out, deflated ? static_cast<std::uint32_t>(packedSize) : 0);
    if (deflated) AppendBytes(out, std::as_bytes(std::span(packed.data(), packedSize)));
    else AppendBytes(out, piece);
  }
}

}  // namespace

std::vector<std::byte> WriteVmf(VmfTables const & t) {
  std::vector<std::byte> out;
  std::string_view const magic = t.isV4 ? kVmfMagicV4 : kVmfMagic2A;
  AppendBytes(out, std::as_bytes(std::span(magic)));
  if (t.isV4) AppendStream(out, t.v4Block);
  AppendU32(out, static_cast<std::uint32_t>(t.glyphs.size()));
  AppendU32(out, static_cast<std::uint32_t>(t.codeMap.size()));
  AppendStream(out, std::as_bytes(std::span(t.glyphs)));
  AppendStream(out, std::as_bytes(std::span(t.rotations)));
  AppendStream(out, std::as_bytes(std::span(t.codeMap)));
  AppendU32(out, t.atlasStride);
  AppendU32(out, t.atlasRows);
  if (t.atlas)
    AppendStream(out, std::as_bytes(std::span(t.atlas.get(),
                                              std::size_t{t.atlasStride} * t.atlasRows)));
  return out;
}

}  // namespace draw
