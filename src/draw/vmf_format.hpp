#pragma once
// The ".vmf" bitmap font file: a glyph atlas of 4-bit anti-aliased glyphs, a glyph table with
// metrics, a map from Unicode code points to glyphs and a 360-entry table for rotated text.
//
// Layout (little-endian): 16-byte magic; for V4 a 64-byte record stored compressed; u32 glyph
// count G; u32 code count K; glyph table (G x 8 bytes), rotation table (360 x 6 bytes) and code
// map (K x u16), each compressed; u32 atlas stride; u32 atlas rows; atlas (stride x rows bytes)
// compressed. "Compressed" is the chain of 12-byte-headed blocks of the file library.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/compressed_block.hpp"
#include "core/file_lib.hpp"

namespace draw {

static_assert(std::endian::native == std::endian::little, "font records are read in place");

inline constexpr std::size_t kVmfMagicSize = 16;
// Both magics include their terminating zero.
inline constexpr std::string_view kVmfMagic2A{"VESTORA-FONT 2A", kVmfMagicSize};
inline constexpr std::string_view kVmfMagicV4{"VESTORA-FONT V4", kVmfMagicSize};
inline constexpr std::size_t kVmfV4BlockSize = 64;
inline constexpr int kRotationCount = 360;

// Blend weight of the background against the text colour for each nibble (0 = text colour).
inline constexpr std::array<std::uint8_t, 16> kGlyphRamp = {0,   40,  60,  70,  80,  100,
                                                            120, 140, 160, 180, 200, 220,
                                                            240, 255, 255, 255};
// Pixels of this weight or more (nibbles 12 to 15) are left as they are: blending at 255/256
// would darken the background by one step and show every glyph's box.
inline constexpr std::uint8_t kUntouchedWeight = 240;
inline constexpr std::uint8_t kEmptyNibble = 15;  // halo coverage 0

struct GlyphRecord {
  std::uint8_t atlasX = 0;   // pixel column of the left edge
  std::uint8_t advance = 0;  // pixels
  std::int16_t atlasY = 0;   // row of the top edge
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::int8_t offsetX = 0;  // pen position to the top-left corner
  std::int8_t offsetY = 0;
};
static_assert(sizeof(GlyphRecord) == 8);

struct RotationRecord {
  std::uint8_t setOffset = 0;    // added to the glyph index: pre-rotated glyph sets
  std::uint8_t quarterTurn = 0;  // 0..3, applied when copying glyph pixels
  std::int16_t stepX = 0;        // advance direction x 256
  std::int16_t stepY = 0;
};
static_assert(sizeof(RotationRecord) == 6);

// Limits on counts a file may claim. A glyph index is a code-map value (u16) plus a set offset
// (u8), and code points come from 16-bit tables, so nothing beyond these is reachable.
inline constexpr std::uint32_t kMaxGlyphCount = 0xFFFF + 0xFF + 1;
inline constexpr std::uint32_t kMaxCodeCount = 0x10000;
// The largest atlas a loader accepts; larger ones are treated as an allocation failure.
inline constexpr std::uint64_t kMaxAtlasBytes = std::uint64_t{64} << 20;

// The tables of one loaded font.
struct VmfTables {
  bool isV4 = false;
  std::array<std::byte, kVmfV4BlockSize> v4Block{};  // kept, not used for drawing
  std::vector<GlyphRecord> glyphs;
  std::array<RotationRecord, kRotationCount> rotations{};
  std::vector<std::uint16_t> codeMap;
  std::uint32_t atlasStride = 0;  // bytes per row, two pixels per byte
  std::uint32_t atlasRows = 0;
  std::unique_ptr<std::uint8_t[]> atlas;

  // Nibble of atlas pixel (x, y); the caller keeps inside the atlas.
  std::uint8_t Nibble(std::uint32_t x, std::uint32_t y) const {
    std::uint8_t const b = atlas[std::size_t{y} * atlasStride + (x >> 1)];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
  }
  std::size_t MemoryBytes() const;
};

// Where a font is read from: plain little-endian fields and compressed records.
class FontInput {
public:
  virtual ~FontInput() = default;
  // Bytes delivered (fewer at the end).
  virtual std::size_t ReadRaw(std::span<std::byte> out) = 0;
  // True when the whole length was filled from compressed blocks.
  virtual bool ReadCompressed(std::span<std::byte> out) = 0;
};

enum class VmfLoadResult { Ok, InvalidFormat, NoMemory };

// Reads a font in file order. A short or corrupt table leaves zeros (or what was decoded) in
// place; afterwards every glyph whose rectangle leaves the atlas is emptied, so drawing never
// reads outside it. Counts beyond the limits above give InvalidFormat, an atlas that cannot be
// had NoMemory; `out` is then left empty.
VmfLoadResult ReadVmf(FontInput & in, VmfTables & out);

}  // namespace draw

namespace draw {

// A font held in memory (tests, fuzzing, fonts just built). Compressed records are read like
// the file library reads them: block i fills the i-th 32768-byte slot.
class MemoryFontInput final : public FontInput {
public:
  explicit MemoryFontInput(std::span<std::byte const> data) : m_source(data) {}
  std::size_t ReadRaw(std::span<std::byte> out) override { return m_source.ReadSome(out); }
  bool ReadCompressed(std::span<std::byte> out) override;

private:
  core::MemorySource m_source;
  core::BlockDecoder m_decoder;
};

// A font read through the file library (archive member or plain file); the caller opens it.
class FileLibFontInput final : public FontInput {
public:
  explicit FileLibFontInput(core::FileLib & file) : m_file(file) {}
  std::size_t ReadRaw(std::span<std::byte> out) override;
  bool ReadCompressed(std::span<std::byte> out) override {
    return m_file.ReadCompressedBlock(out);
  }

private:
  core::FileLib & m_file;
};

}  // namespace draw
