/*
 * Exercises the VMF font reader and writer: files from WriteVmf are read back through ReadVmf from
 * memory, patched at known offsets to probe the limits the reader enforces, cut and damaged byte
 * by byte, and loaded by CFontDraw from a plain file or an archive member. Read and Put32 serve
 * the in-memory cases, and Locate finds where the atlas size fields sit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "draw/font_draw.hpp"
#include "draw/vmf_format.hpp"
#include "draw/vmf_writer.hpp"
#include "font_fixture.hpp"
#include "core/block_writer.hpp"
#include "platform/message_box.hpp"
#include "support/temp_device.hpp"

namespace {

using draw::VmfLoadResult;
using draw::VmfTables;

VmfLoadResult Read(std::vector<std::byte> const & bytes, VmfTables & out) {
  draw::MemoryFontInput in(bytes);
  return draw::ReadVmf(in, out);
}

void Put32(std::vector<std::byte> & bytes, std::size_t at, std::uint32_t v) {
  // Writes the value in host byte order; the vector must already hold at least at + 4 bytes.
  std::memcpy(bytes.data() + at, &v, sizeof v);
}

TEST(VmfFormat, BothMagicsRoundTripEveryTable) {
  for (bool v4 : {false, true}) {
    SCOPED_TRACE(v4 ? "V4" : "2A");
    VmfTables const font = font_fixture::MakeFont(font_fixture::DefaultGlyphs(), 2, v4);
    auto const bytes = draw::WriteVmf(font);
    // 16 bytes cover the 15-character magic and its terminating zero.
    EXPECT_EQ(std::memcmp(bytes.data(), v4 ? "VESTORA-FONT V4" : "VESTORA-FONT 2A", 16), 0);
    VmfTables back;
    ASSERT_EQ(Read(bytes, back), VmfLoadResult::Ok);
    EXPECT_EQ(back.isV4, v4);
    // A 2A file carries no V4 block, so it reads back empty.
    EXPECT_EQ(back.v4Block, v4 ? font.v4Block : decltype(font.v4Block){});
    ASSERT_EQ(back.glyphs.size(), font.glyphs.size());
    EXPECT_EQ(std::memcmp(back.glyphs.data(), font.glyphs.data(), 8 * font.glyphs.size()), 0);
    EXPECT_EQ(std::memcmp(back.rotations.data(), font.rotations.data(), 2160), 0);
    EXPECT_EQ(back.codeMap, font.codeMap);
    ASSERT_EQ(back.atlasStride * back.atlasRows, font.atlasStride * font.atlasRows);
    EXPECT_EQ(std::memcmp(back.atlas.get(), font.atlas.get(), font.atlasStride * font.atlasRows),
              0);
  }
}

// Offsets of the plain fields of a 2A file: the counts follow the magic; stride and rows come
// just before the atlas stream, the last thing in the file.
struct Layout {
  // The two counts sit right after the 16-byte magic, at 16 and 20; Locate fills in stride and
  // rows.
  std::size_t glyphCount = 16, codeCount = 20, stride = 0, rows = 0;
};

Layout Locate() {
  VmfTables bare = font_fixture::MakeFont();
  bare.atlas.reset();
  Layout l;
  // With no atlas the stride and row fields are the file's last 8 bytes, so stride is at size − 8
  // and rows 4 bytes later.
  l.stride = draw::WriteVmf(bare).size() - 8;
  l.rows = l.stride + 4;
  return l;
}

TEST(VmfFormat, ImpossibleCountsAndAtlasesAreRefused) {
  VmfTables const font = font_fixture::MakeFont();
  auto const good = draw::WriteVmf(font);
  Layout const at = Locate();
  struct Case {
    char const * name;
    std::size_t offset;
    std::uint32_t value;
    VmfLoadResult expected;
  } const cases[] = {
      {"glyph count past every reachable index", at.glyphCount, draw::kMaxGlyphCount + 1,
       VmfLoadResult::InvalidFormat},
      {"code count past 16 bits", at.codeCount, 0xFFFFFFFF, VmfLoadResult::InvalidFormat},
      {"stride x rows overflowing 32 bits", at.stride, 0x10000, VmfLoadResult::NoMemory},
      {"rows too many", at.rows, 0xFFFFFFFF, VmfLoadResult::NoMemory},
  };
  for (auto const & c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    Put32(bytes, c.offset, c.value);
    // Stride 0x10000 times rows 0x10000 is 2^32, one past what 32 bits hold.
    if (c.offset == at.stride) Put32(bytes, at.rows, 0x10000);
    VmfTables out;
    EXPECT_EQ(Read(bytes, out), c.expected);
    // A refused file leaves neither glyphs nor an atlas behind.
    EXPECT_TRUE(out.glyphs.empty());
    EXPECT_FALSE(out.atlas);
  }
}

TEST(VmfFormat, GlyphsOutsideTheAtlasAreEmptiedAndQuarterTurnsKeptInRange) {
  VmfTables font = font_fixture::MakeFont();
  // The test takes the atlas width in pixels as twice the stride.
  std::uint32_t const width = font.atlasStride * 2;
  // Ends one pixel past the right edge; glyph 4 below ends exactly on it and is kept.
  font.glyphs[1].atlasX = static_cast<std::uint8_t>(width - font.glyphs[1].width + 1);  // right
  font.glyphs[2].atlasY = -1;                                                         // above
  font.glyphs[3].atlasY = static_cast<std::int16_t>(font.atlasRows);                  // below
  font.glyphs[4].atlasX = static_cast<std::uint8_t>(width - font.glyphs[4].width);    // fits
  // Comes back as 2, which is 0xFE modulo 4.
  font.rotations[7].quarterTurn = 0xFE;
  VmfTables back;
  ASSERT_EQ(Read(draw::WriteVmf(font), back), VmfLoadResult::Ok);
  EXPECT_EQ(back.glyphs[1].width + back.glyphs[1].height, 0);
  EXPECT_EQ(back.glyphs[2].width + back.glyphs[2].height, 0);
  EXPECT_EQ(back.glyphs[3].width + back.glyphs[3].height, 0);
  EXPECT_EQ(back.glyphs[4].width, font.glyphs[4].width);
  EXPECT_EQ(back.glyphs[1].advance, font.glyphs[1].advance);  // still measured
  EXPECT_EQ(back.rotations[7].quarterTurn, 2);
}

// A file cut at every length, or with a byte flipped anywhere, loads or fails cleanly, and a
// loaded one draws inside its buffer (the sanitizers watch the reads and writes).
TEST(VmfFormat, CutAndDamagedFilesNeverReadOutsideTheirBuffers) {
  platform::MessageBoxCapture boxes;
  auto const good = draw::WriteVmf(font_fixture::MakeFont(font_fixture::DefaultGlyphs(), 2, true));
  std::vector<std::uint16_t> pixels(40 * 30, 0xFFFF);
  int loaded = 0;
  // Each attempt has its own font and input; only a successful load goes on to draw, at several
  // angles and with a byte above 0x7F in the text.
  auto attempt = [&](std::vector<std::byte> const & bytes) {
    draw::CFontDraw font;
    draw::MemoryFontInput in(bytes);
    if (!font.LoadFont(in)) return;
    ++loaded;
    font.SetGeometry(40, 30, pixels.data(), 16);
    for (int angle : {0, 45, 90, 200})
      font.DrawText(2, 20, "IA7\xF5q x", angle);
    font.DrawFixed(2, 20, "1.7", 0);
  };
  // Every prefix from empty to the whole file, then every byte flipped by XOR 0xA5.
  for (std::size_t n = 0; n <= good.size(); ++n)
    attempt(std::vector<std::byte>(good.begin(), good.begin() + n));
  for (std::size_t i = 0; i < good.size(); ++i) {
    auto bytes = good;
    bytes[i] ^= std::byte{0xA5};
    attempt(bytes);
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(boxes.Count(), 0u);  // the cuts inside the magic say so
}

}  // namespace

namespace {

// The renderer's fonts are read through the file library: a plain file, or a member of the
// directory's archive, which wins.
TEST(VmfFormat, FontsLoadFromPlainFilesAndArchives) {
  testing_support::TempDevice device;
  platform::MessageBoxCapture boxes;
  auto const plain = draw::WriteVmf(font_fixture::MakeFont());
  device.WriteFile(device.HostPath("Quilmar K7/res/new_ARIAL11.vmf"),
                   std::string_view(reinterpret_cast<char const *>(plain.data()), plain.size()));
  draw::CFontDraw font;
  ASSERT_TRUE(font.LoadFont("\\Quilmar K7\\res\\new_ARIAL11.vmf"));
  EXPECT_EQ(font.TextWidth("AI"), 10);

  // The archive member has a wider "A".
  auto glyphs = font_fixture::DefaultGlyphs();
  glyphs[1].advance = 20;
  // Only glyph 1's advance differs, so the width of "AI" tells which copy loaded: 10 from the
  // plain file, 23 from the member.
  auto const member = draw::WriteVmf(font_fixture::MakeFont(glyphs));
  core::AflWriter archive;
  std::string error;
  ASSERT_TRUE(archive.AddMember("new_ARIAL11.vmf", member, error)) << error;
  ASSERT_EQ(archive.WriteHostFile(device.HostPath("Quilmar K7/res.afl").string(), error), 0);
  // The plain file is still present; the member in res.afl is the one loaded.
  ASSERT_TRUE(font.LoadFont("\\Quilmar K7\\res\\new_ARIAL11.vmf"));
  EXPECT_EQ(font.TextWidth("AI"), 23);
  // A failed load leaves no font loaded, not even the previous one, and shows no message box.
  EXPECT_FALSE(font.LoadFont("\\Quilmar K7\\res\\missing.vmf"));
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
