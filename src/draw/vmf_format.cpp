/*
 * Reads a font in file order from either input kind, resetting the output on any rejected count or
 * atlas size, then empties every glyph that points outside the atlas.
 */
#include "draw/vmf_format.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace draw {
namespace {

std::uint32_t ReadU32(FontInput & in) {
  std::uint32_t v = 0;
  std::array<std::byte, 4> b{};
  // A short read returns 0, so a truncated file yields zero counts and sizes.
  if (in.ReadRaw(b) == b.size()) std::memcpy(&v, b.data(), sizeof v);
  return v;
}

template <class T> bool ReadTable(FontInput & in, std::span<T> table) {
  // An empty table consumes no compressed block.
  return table.empty() || in.ReadCompressed(std::as_writable_bytes(table));
}

// Empties every glyph whose rectangle is not wholly inside the atlas and keeps quarter turns in
// range, so drawing needs no further checks than the glyph index.
void Sanitise(VmfTables & t) {
  // Two pixels per byte: stride 10 gives 20 columns, so atlasX 15 with width 6 (ending at 21) is
  // emptied; sums use 64 bits.
  std::uint64_t const atlasWidth = std::uint64_t{t.atlasStride} * 2;
  for (GlyphRecord & g : t.glyphs) {
    bool const inside = g.atlasY >= 0 && std::uint64_t{g.atlasX} + g.width <= atlasWidth &&
                        std::uint64_t(g.atlasY) + g.height <= t.atlasRows;
    if (!inside || g.width == 0 || g.height == 0) g.width = g.height = 0;
  }
  for (RotationRecord & r : t.rotations) r.quarterTurn &= 3;
}

}  // namespace

std::size_t VmfTables::MemoryBytes() const {
  return glyphs.size() * sizeof(GlyphRecord) + sizeof rotations +
         codeMap.size() * sizeof(std::uint16_t) + std::size_t{atlasStride} * atlasRows;
}

VmfLoadResult ReadVmf(FontInput & in, VmfTables & out) {
  // Reset first, so each early return leaves an empty font.
  out = VmfTables{};
  std::array<char, kVmfMagicSize> magic{};
  if (in.ReadRaw(std::as_writable_bytes(std::span(magic))) != magic.size())
    return VmfLoadResult::InvalidFormat;
  std::string_view const m(magic.data(), magic.size());
  if (m != kVmfMagic2A && m != kVmfMagicV4) return VmfLoadResult::InvalidFormat;
  out.isV4 = m == kVmfMagicV4;
  if (out.isV4) (void)in.ReadCompressed(out.v4Block);

  std::uint32_t const glyphCount = ReadU32(in);
  std::uint32_t const codeCount = ReadU32(in);
  // Checked before allocating, bounding the tables at 65791 glyphs and 65536 codes.
  if (glyphCount > kMaxGlyphCount || codeCount > kMaxCodeCount) {
    out = VmfTables{};
    return VmfLoadResult::InvalidFormat;
  }
  out.glyphs.assign(glyphCount, GlyphRecord{});
  out.codeMap.assign(codeCount, 0);
  // A failed table read leaves what was decoded (zeros otherwise); loading goes on.
  (void)ReadTable(in, std::span(out.glyphs));
  (void)ReadTable(in, std::span<RotationRecord>(out.rotations));
  (void)ReadTable(in, std::span(out.codeMap));

  out.atlasStride = ReadU32(in);
  out.atlasRows = ReadU32(in);
  // Two u32 values cannot overflow 64 bits; above 64 MiB the font is refused as NoMemory.
  std::uint64_t const atlasBytes = std::uint64_t{out.atlasStride} * out.atlasRows;
  if (atlasBytes > kMaxAtlasBytes) {
    out = VmfTables{};
    return VmfLoadResult::NoMemory;
  }
  if (atlasBytes > 0) {
    // Zero-initialised, so a short compressed read leaves zeros.
    out.atlas.reset(new (std::nothrow) std::uint8_t[atlasBytes]());
    if (!out.atlas) {
      out = VmfTables{};
      return VmfLoadResult::NoMemory;
    }
    (void)in.ReadCompressed(std::span(reinterpret_cast<std::byte *>(out.atlas.get()), atlasBytes));
  } else {
    // Both are zeroed, so Sanitise empties every glyph.
    out.atlasStride = out.atlasRows = 0;
  }
  Sanitise(out);
  return VmfLoadResult::Ok;
}

bool MemoryFontInput::ReadCompressed(std::span<std::byte> out) {
  if (!m_decoder.EnsureInput()) return false;
  std::size_t total = 0;
  // Example: 70000 bytes fill slots of 32768, 32768 and 4464, one block each; a failed block
  // stops, and a short one makes the result false.
  for (std::size_t at = 0; at < out.size(); at += core::kDataBlockUnit) {
    auto const slot = out.subspan(at, std::min(core::kDataBlockUnit, out.size() - at));
    auto const n = m_decoder.DecodeBlock(m_source, slot);
    if (!n) return false;
    total += *n;
  }
  return total == out.size();
}

std::size_t FileLibFontInput::ReadRaw(std::span<std::byte> out) {
  std::size_t delivered = 0;
  (void)m_file.Read(out, delivered);
  return delivered;
}

}  // namespace draw
