/*
 * Tests FileLib, which opens a device path either as a member of an .afl archive named after the
 * path's parent directory (/X/VSDB/a.multi is looked up in /X/VSDB.afl) or as a plain file. Read,
 * Seek, Size and ReadCompressedBlock then work the same way over either source. Archive members
 * are split into blocks of up to 32768 raw bytes, decoded one at a time and counted by BlockLoads.
 * The helpers build archives with AflWriter or byte by byte with block_test, including corrupt
 * ones, so the tests can check fallback to the plain file and failing reads.
 */
#include "core/file_lib.hpp"

#include <gtest/gtest.h>

#include "block_test_util.hpp"
#include "core/block_writer.hpp"
#include "platform/message_box.hpp"
#include "support/temp_device.hpp"

namespace {

using namespace block_test;
using core::FileLib;
using core::SeekMode;

class FileLibTest : public testing::Test {
protected:
  // Bytes are written through the temporary device at a path relative to its host root.
  void Write(std::string_view relative, Bytes const & bytes) {
    device.WriteFile(device.HostPath(relative), ToText(bytes));
  }
  void WriteArchive(std::string_view relative,
                    std::vector<std::pair<std::string, Bytes>> const & members) {
    // AddMember collects members and Build serialises them; a failed ASSERT returns only from this
    // helper.
    core::AflWriter writer;
    std::string error;
    for (auto const & [name, data] : members) ASSERT_TRUE(writer.AddMember(name, data, error));
    Bytes archive;
    ASSERT_TRUE(writer.Build(archive, error)) << error;
    Write(relative, archive);
  }
  // Reads everything from the position in `chunk`-byte reads; false when a read failed.
  static bool ReadAll(FileLib & f, Bytes & out, std::size_t chunk = 4096) {
    out.clear();
    Bytes buffer(chunk);
    for (;;) {
      std::size_t n = 0;
      // Bytes delivered are appended even when Read fails, so tests can count what arrived before
      // a failure.
      bool const ok = f.Read(buffer, n);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (!ok) return false;
      // A short read marks the end; a size that is an exact multiple of chunk needs one more read
      // that returns 0 bytes.
      if (n < chunk) return true;
    }
  }

  testing_support::TempDevice device;
};

TEST_F(FileLibTest, MembersOfEverySizeReadBackWithOneDecodePerBlock) {
  struct Case {
    std::string name;
    Bytes data;
    int blocks;
  };
  // 32768-byte blocks: 32769 bytes need 2, and the mixed 100000 bytes need 4 because 3 × 32768 =
  // 98304.
  std::vector<Case> const cases = {
      {"empty.dat", {}, 0},
      {"one.dat", TextBytes(1, 0), 1},
      {"exact.dat", TextBytes(32768, 1), 1},
      {"plusone.dat", RandomBytes(32769, 2), 2},
      {"mixed.dat", [] {
         Bytes b = RandomBytes(40000, 3);
         Bytes t = TextBytes(60000, 4);
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }(), 4},
      {"full.dat", TextBytes(30 * 32768, 5), 30},
  };
  std::vector<std::pair<std::string, Bytes>> members;
  for (Case const & c : cases) members.emplace_back(c.name, c.data);
  WriteArchive("Quilmar K7/VSDB.afl", members);

  FileLib f;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Case const & c = cases[i];
    // For an archive member Open returns its index, which is i because members were added in
    // order.
    ASSERT_EQ(f.Open("/Quilmar K7/VSDB/" + c.name), static_cast<int>(i)) << c.name;
    EXPECT_TRUE(f.InArchive());
    EXPECT_EQ(f.Size(), static_cast<std::int64_t>(c.data.size())) << c.name;
    Bytes out;
    ASSERT_TRUE(ReadAll(f, out, 4096)) << c.name;
    EXPECT_TRUE(out == c.data) << c.name;
    // Each block is decoded exactly once even though reads come in 4096-byte pieces.
    EXPECT_EQ(f.BlockLoads(), c.blocks) << c.name;
  }
}

TEST_F(FileLibTest, ArchiveFirstByFoldedNameThenPlainFile) {
  // The member name is stored in upper case; Open must still find it from the lower-case path.
  WriteArchive("Quilmar K7/res.afl", {{"T\xC9RK\xC9P.dat", ToBytes("from archive")}});
  // A plain file with the same name exists beside the archive, and the archive member wins.
  Write("Quilmar K7/res/terkep.dat", ToBytes("plain copy"));
  Write("Quilmar K7/res/only-plain.txt", ToBytes("only plain"));
  Write("Quilmar K7/other/terkep.dat", ToBytes("other directory"));

  struct Case {
    char const * path;
    int index;
    char const * content;
  };
  // Plain files open with index 0, while a missing file and a directory path return -1.
  Case const cases[] = {
      {"/Quilmar K7/res/terkep.dat", 0, "from archive"},
      {"\\Quilmar K7\\RES\\T\xE9rk\xE9p.DAT", 0, "from archive"},  // folded, "\" separators
      {"/Quilmar K7/res/only-plain.txt", 0, "only plain"},
      {"/Quilmar K7/other/terkep.dat", 0, "other directory"},  // no other.afl
      {"/Quilmar K7/res/missing.dat", -1, ""},
      {"/Quilmar K7/res/", -1, ""},
  };
  FileLib f("test");
  for (Case const & c : cases) {
    ASSERT_EQ(f.Open(c.path), c.index) << c.path;
    Bytes out;
    // ReadAll succeeds exactly when Open did, and nothing is read from a failed open.
    EXPECT_EQ(ReadAll(f, out), c.index >= 0) << c.path;
    EXPECT_EQ(ToText(out), c.content) << c.path;
    f.Close();
  }
}

TEST_F(FileLibTest, ArchiveStaysOpenBetweenMembersOfItsDirectory) {
  WriteArchive("Quilmar K7/VSDB.afl", {{"a.multi", ToBytes("AAA")}, {"b.multi", ToBytes("BB")}});
  FileLib f;
  ASSERT_EQ(f.Open("/Quilmar K7/VSDB/a.multi"), 0);
  // ArchivePath names the archive that serves the open member.
  EXPECT_EQ(f.ArchivePath(), "/Quilmar K7/VSDB.afl");
  f.Close();
  // With the archive file gone the open handle still serves the next member.
  std::filesystem::remove(device.HostPath("Quilmar K7/VSDB.afl"));
  // Opening b.multi after the file was removed can only succeed through the archive handle kept
  // open across Close.
  ASSERT_EQ(f.Open("/Quilmar K7/VSDB/b.multi"), 1);
  Bytes out;
  ASSERT_TRUE(ReadAll(f, out));
  EXPECT_EQ(ToText(out), "BB");
}

TEST_F(FileLibTest, SeekModesAndTargetsOutsideTheFile) {
  Write("Quilmar K7/res/s.bin", ToBytes("0123456789"));
  FileLib f;
  ASSERT_EQ(f.Open("/Quilmar K7/res/s.bin"), 0);
  struct Step {
    std::int64_t value;
    SeekMode mode;
    std::int64_t expected;
  };
  // The size is 10. Targets below 0 or above 10 leave the position unchanged: 11 from Begin keeps
  // 7, and 1 from End keeps 8. Exactly 10 is allowed, and the INT64 extremes from Current are
  // rejected without overflow.
  Step const steps[] = {
      {4, SeekMode::Begin, 4},    {3, SeekMode::Current, 7},  {11, SeekMode::Begin, 7},
      {-8, SeekMode::Current, 7}, {-2, SeekMode::End, 8},     {1, SeekMode::End, 8},
      {0, SeekMode::End, 10},     {-1, SeekMode::Begin, 10},  {INT64_MAX, SeekMode::Current, 10},
      {INT64_MIN, SeekMode::Current, 10}, {2, SeekMode::Begin, 2},
  };
  for (Step const & s : steps)
    EXPECT_EQ(f.Seek(s.value, s.mode), s.expected) << s.value << " mode " << int(s.mode);
  char buf[3] = {};
  // The pointer-and-count overload returns the number of bytes read, here 3 bytes from position 2.
  EXPECT_EQ(f.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
}

TEST_F(FileLibTest, RandomAccessInAMemberDecodesOnlyTheBlockItNeeds) {
  // Five full blocks plus 100 bytes make 6 blocks, the last holding 100 bytes.
  Bytes const data = TextBytes(5 * 32768 + 100, 9);
  WriteArchive("Quilmar K7/INDEX.afl", {{"i.bin", data}});
  FileLib f;
  ASSERT_EQ(f.Open("/Quilmar K7/INDEX/i.bin"), 0);
  // The positions fall in blocks 4, 4, 0 and 5.
  for (std::int64_t pos : {4 * 32768 + 7, 4 * 32768 + 100, 32767, 5 * 32768 + 99}) {
    ASSERT_EQ(f.Seek(pos, SeekMode::Begin), pos);
    std::byte b{};
    ASSERT_EQ(f.Read(&b, 1), 1u);
    EXPECT_EQ(b, data[static_cast<std::size_t>(pos)]) << pos;
  }
  EXPECT_EQ(f.BlockLoads(), 3);  // block 4 once for two reads, then 0 and 5
}

TEST_F(FileLibTest, PlainFilesReadInTheirBlockSizeAndReopenOnlyChangesIt) {
  Bytes const data = RandomBytes(1000, 11);
  Write("Quilmar K7/res/p.bin", data);
  FileLib f;
  ASSERT_EQ(f.OpenPlain("/Quilmar K7/res/p.bin", 100), 0);  // below 256: 256
  Bytes out;
  ASSERT_TRUE(ReadAll(f, out, 300));
  EXPECT_EQ(out, data);
  // 1000 bytes in 256-byte blocks need 4 loads (768 + 232).
  EXPECT_EQ(f.BlockLoads(), 4);
  ASSERT_EQ(f.Seek(10, SeekMode::Begin), 10);
  // Reopening the same path with a new block size keeps the position at 10.
  ASSERT_EQ(f.OpenPlain("/Quilmar K7/res/p.bin", 512), 0);
  EXPECT_EQ(f.Position(), 10);
  ASSERT_TRUE(ReadAll(f, out, 2000));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 10, data.end()));
  // The 990 bytes from position 10 take 2 more loads of 512-byte blocks, 6 in all.
  EXPECT_EQ(f.BlockLoads(), 6);
  // A failed OpenPlain leaves nothing open, even though p.bin was open before.
  EXPECT_EQ(f.OpenPlain("/Quilmar K7/res/none.bin"), -1);
  EXPECT_FALSE(f.IsOpen());
}

// Archives whose header or directory cannot be trusted are passed over for the plain file.
TEST_F(FileLibTest, CorruptArchivesFallBackToThePlainFile) {
  Bytes const member = TextBytes(100, 12);
  Bytes const block = Block(member);
  // Entries hold each block length in 16 bits.
  auto const len = static_cast<std::uint16_t>(block.size());
  // Size 100, first block at offset 32 right after the header, name at offset 0, and one block
  // length.
  Bytes const entry = Entry(100, 32, 0, {len});
  // Six bytes: "m.dat" with its terminating NUL included.
  Bytes const good = Assemble(1, block, entry, std::string("m.dat\0", 6));
  struct Case {
    char const * what;
    Bytes archive;
  };
  std::vector<Case> cases = {
      {"count beyond what the file holds", Assemble(5000, block, entry, std::string("m.dat\0", 6))},
      {"name offset outside the table", Assemble(1, block, Entry(100, 32, 6, {len}),
                                                  std::string("m.dat\0", 6))},
      {"name not terminated", Assemble(1, block, entry, "m.dat")},
      {"header only", Bytes(good.begin(), good.begin() + 32)},
      {"empty file", {}},
  };
  Bytes badOffset = good;
  // Word 24 is the directory offset, which Assemble sets to the end of the body.
  SetWord(badOffset, 24, static_cast<std::uint32_t>(good.size() + 1));
  cases.push_back({"directory beyond the end", badOffset});
  Bytes hugeNames = good;
  // Word 20 is the name table size.
  SetWord(hugeNames, 20, 0x7FFFFFFF);
  cases.push_back({"name table larger than the file", hugeNames});
  Bytes badMagic = good;
  // Zeroes the first byte of the directory stream, which starts right after the member block.
  badMagic[32 + block.size()] = std::byte{0};
  cases.push_back({"directory block with a bad magic", badMagic});
  // Every third cut length after the 32-byte header.
  for (std::size_t cut = 33; cut < good.size(); cut += 3)
    cases.push_back({"cut archive", Bytes(good.begin(), good.begin() + cut)});

  Write("Quilmar K7/res/m.dat", ToBytes("plain"));
  for (Case const & c : cases) {
    Write("Quilmar K7/res.afl", c.archive);
    FileLib f;
    // Open still returns 0 because the plain file is used instead.
    ASSERT_EQ(f.Open("/Quilmar K7/res/m.dat"), 0) << c.what;
    EXPECT_FALSE(f.InArchive()) << c.what;
    Bytes out;
    ASSERT_TRUE(ReadAll(f, out)) << c.what;
    EXPECT_EQ(ToText(out), "plain") << c.what;
  }
  Write("Quilmar K7/res.afl", good);
  FileLib f;
  ASSERT_EQ(f.Open("/Quilmar K7/res/m.dat"), 0);
  // The untouched archive is accepted, so each failure above comes from its one change.
  EXPECT_TRUE(f.InArchive());
}

// Member blocks that cannot be trusted make the read fail, and every read ends.
TEST_F(FileLibTest, CorruptMemberBlocksFailTheRead) {
  Bytes const b0 = Block(TextBytes(32768, 13));
  Bytes const shortBlock = Block(TextBytes(1000, 14));
  Bytes const b1 = Block(TextBytes(32768, 15));
  // A block's byte length, cut to the 16 bits an entry holds.
  auto L = [](Bytes const & b) { return static_cast<std::uint16_t>(b.size()); };
  Bytes twoFull = b0;
  twoFull.insert(twoFull.end(), b1.begin(), b1.end());
  Bytes shortFirst = shortBlock;
  shortFirst.insert(shortFirst.end(), b1.begin(), b1.end());
  // 32769 raw bytes in one stored block, one more than a block may hold.
  Bytes tooBig = RawBlock(core::kBlockMagicStored, 32769, 0, RandomBytes(32769, 16));
  // A stored size of 60000 goes beyond the decoder's input buffer.
  Bytes hugeStored = RawBlock(core::kBlockMagicZlib, 32768, 60000, RandomBytes(60000, 17));
  Bytes badMagic = b1;
  badMagic[0] = std::byte{0x31};
  Bytes withBadSecond = b0;
  withBadSecond.insert(withBadSecond.end(), badMagic.begin(), badMagic.end());

  struct Case {
    char const * what;
    Bytes body;
    std::uint32_t sizeWord;
    std::vector<std::uint16_t> lengths;
    std::size_t goodBytes;  // delivered before the failure
    // By default the first block starts right after the 32-byte header.
    std::uint32_t firstOffset = 32;
  };
  // Only 30 lengths fit in an entry, while the size word claims 31 blocks.
  std::vector<std::uint16_t> thirty(30, L(b0));
  Bytes thirtyBlocks;
  for (int i = 0; i < 30; ++i) thirtyBlocks.insert(thirtyBlocks.end(), b0.begin(), b0.end());
  Bytes fullThenShort = b0;
  fullThenShort.insert(fullThenShort.end(), shortBlock.begin(), shortBlock.end());
  // goodBytes is what arrives before the failure: for a short first block that is not the last,
  // its 1000 bytes; for more than 30 blocks, the 30 full blocks.
  Case const cases[] = {
      {"short block that is not the last", shortFirst, 65536, {L(shortBlock), L(b1)}, 1000},
      {"last block shorter than the size", fullThenShort, 65536, {L(b0), L(shortBlock)},
       32768 + 1000},
      {"more than 30 blocks", thirtyBlocks, 31 * 32768, thirty, 30 * 32768},
      {"raw size beyond the buffer", tooBig, 32769, {L(tooBig)}, 0},
      {"stored size beyond the input buffer", hugeStored, 32768, {0xFFFF}, 0},
      {"bad magic in block 1", withBadSecond, 65536, {L(b0), L(badMagic)}, 32768},
      {"first block beyond the end of the archive", twoFull, 65536, {L(b0), L(b1)}, 0,
       0xFFFFFF00u},
      {"block length pointing beyond the end", twoFull, 65536, {0xFFFF, 0xFFFF}, 32768},
  };
  for (Case const & c : cases) {
    // Sets the top byte of the size word to 0xAB on purpose.
    Write("Quilmar K7/VSDB.afl", Assemble(1, c.body, Entry(c.sizeWord | 0xAB000000u,
                                                           c.firstOffset, 0, c.lengths),
                                          std::string("m\0", 2)));
    FileLib f;
    ASSERT_EQ(f.Open("/Quilmar K7/VSDB/m"), 0) << c.what;
    ASSERT_TRUE(f.InArchive()) << c.what;
    EXPECT_EQ(f.Size(), c.sizeWord) << c.what << ": the top byte is not part of the size";
    Bytes out;
    // 8192-byte reads, so the cut-off points fall inside ReadAll's loop.
    EXPECT_FALSE(ReadAll(f, out, 8192)) << c.what;
    EXPECT_EQ(out.size(), c.goodBytes) << c.what;
  }
}

// A compressed record of 40000 bytes inside a plain file and inside an archive member.
TEST_F(FileLibTest, CompressedRecordOfTwoBlocks) {
  // 40000 bytes form two blocks, one of 32768 and one of 7232.
  Bytes const record = TextBytes(40000, 18);
  Bytes file = ToBytes("HEAD");
  // The record follows a 4-byte prefix, hence the Seek to 4 below.
  core::AppendCompressedStream(file, record);
  Bytes shortSecond = ToBytes("HEAD");
  core::AppendBlock(shortSecond, std::span(record).first(32768));
  // The second block holds 7000 raw bytes, 232 short of the record.
  core::AppendBlock(shortSecond, std::span(record).subspan(32768, 7000));
  // A short first block followed by one that would run past the end of the destination.
  Bytes overrun = ToBytes("HEAD");
  core::AppendBlock(overrun, std::span(record).first(100));
  core::AppendBlock(overrun, std::span(record).first(39900));
  Bytes badMagic = file;
  // Byte 4 is the first byte of the first block's magic.
  badMagic[4] = std::byte{0};

  struct Case {
    char const * what;
    Bytes bytes;
    bool ok;
  };
  Case const cases[] = {
      {"two blocks", file, true},
      {"raw sizes short of the length", shortSecond, false},
      {"second block overruns the destination", overrun, false},
      {"bad magic", badMagic, false},
      {"cut short", Bytes(file.begin(), file.end() - 1), false},
  };
  for (Case const & c : cases) {
    // Each case runs as a plain file and as an archive member; the archive is removed for the
    // plain run so Open falls back to the file.
    for (bool archived : {false, true}) {
      if (archived) {
        WriteArchive("Quilmar K7/res.afl", {{"rec.bin", c.bytes}});
      } else {
        std::filesystem::remove(device.HostPath("Quilmar K7/res.afl"));
        Write("Quilmar K7/res/rec.bin", c.bytes);
      }
      FileLib f;
      ASSERT_EQ(f.Open("/Quilmar K7/res/rec.bin"), 0);
      ASSERT_EQ(f.InArchive(), archived);
      ASSERT_EQ(f.Seek(4, SeekMode::Begin), 4);
      Bytes dest(40000);
      EXPECT_EQ(f.ReadCompressedBlock(dest), c.ok) << c.what << " archived " << archived;
      if (c.ok) {
        EXPECT_EQ(dest, record) << c.what;
        // After a full read the position is at the end, since the record fills the rest of the
        // file.
        EXPECT_EQ(f.Position(), f.Size());
      }
    }
  }
}

TEST_F(FileLibTest, ReadingWithNothingOpenFails) {
  FileLib f;
  std::size_t n = 99;
  Bytes buf(10);
  EXPECT_FALSE(f.Read(buf, n));
  // The 99 passed in is reset to 0 on failure.
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(f.ReadCompressedBlock(buf));
}

}  // namespace
