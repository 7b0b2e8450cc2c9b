/*
 * Serializes a VmfTables into one byte vector. It writes the magic for the chosen layout, the V4
 * block stream (V4 only), and the glyph and code-map counts as 32-bit values. Then come the glyph,
 * rotation and code-map streams, the atlas stride and row count, and the atlas stream when an
 * atlas is present. Counts and dimensions are raw host-order words; tables go through
 * core::AppendCompressedStream.
 */
#include "draw/vmf_writer.hpp"

#include <cstring>

#include "core/block_writer.hpp"

namespace draw {
namespace {

void AppendU32(std::vector<std::byte> & out, std::uint32_t v) {
  // Copies the value's in-memory bytes, so the word is written in the host's byte order.
  auto const * p = reinterpret_cast<std::byte const *>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

void AppendBytes(std::vector<std::byte> & out, std::span<std::byte const> bytes) {
  std::size_t const at = out.size();
  out.resize(at + bytes.size());
  // The copy is skipped for an empty span, whose data pointer may be null.
  if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void AppendStream(std::vector<std::byte> & out, std::span<std::byte const> data) {
  (void)core::AppendCompressedStream(out, data);
}

}  // namespace

std::vector<std::byte> WriteVmf(VmfTables const & t) {
  std::vector<std::byte> out;
  out.reserve(kVmfMagicSize + 64 + t.glyphs.size() * 8 + 2200 + t.codeMap.size() * 2 +
              std::size_t{t.atlasStride} * t.atlasRows / 2);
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
  // The stride and row count are written even without an atlas; only the pixel stream depends on
  // the pointer.
  if (t.atlas)
    AppendStream(out, std::as_bytes(std::span(t.atlas.get(),
                                              std::size_t{t.atlasStride} * t.atlasRows)));
  return out;
}

}  // namespace draw
