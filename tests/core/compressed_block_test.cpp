/*
 * Tests block encoding and decoding. AppendBlock writes a 12-byte header of three little-endian
 * words (magic, raw size, stored size) followed by a stored or zlib payload.
 * BlockDecoder::DecodeBlock reads one block from a MemorySource into a caller buffer and returns
 * the raw size, or nothing on failure. DecodeStream joins the blocks of a stream split into
 * fixed-size units. Forged headers, bad payloads and every truncation of a good block must fail.
 */
#include "core/compressed_block.hpp"

#include <gtest/gtest.h>

#include "block_test_util.hpp"
#include "core/block_writer.hpp"

namespace {

using namespace block_test;
using core::BlockDecoder;
using core::MemorySource;

// Fresh decoder and source on each call; returns nullopt on failure and the raw size on success.
std::optional<std::size_t> Decode(Bytes const & block, std::span<std::byte> out) {
  BlockDecoder decoder;
  MemorySource source(block);
  return decoder.DecodeBlock(source, out);
}

TEST(CompressedBlock, WriterPicksStoredOnlyWhenDeflatingDoesNotHelpAndBothReadBack) {
  struct Case {
    char const * what;
    Bytes raw;
    core::BlockPayload payload;
    std::uint32_t magic;
  };
  // Smallest stores the data when deflate would not shrink it, ZlibOnly deflates even random
  // bytes, and an empty block is stored.
  Case const cases[] = {
      {"random data is stored", RandomBytes(5000, 1), core::BlockPayload::Smallest,
       core::kBlockMagicStored},
      {"text is deflated", TextBytes(32768, 2), core::BlockPayload::Smallest,
       core::kBlockMagicZlib},
      {"directories are always deflated", RandomBytes(1024, 3), core::BlockPayload::ZlibOnly,
       core::kBlockMagicZlib},
      {"an empty block", Bytes{}, core::BlockPayload::Smallest, core::kBlockMagicStored},
  };
  for (Case const & c : cases) {
    Bytes const block = Block(c.raw, c.payload);
    // The first 12 bytes are the header; every AppendBlock output is at least that long, which
    // first<12> requires.
    auto const header = core::ParseBlockHeader(std::span(block).first<12>());
    ASSERT_TRUE(header) << c.what;
    EXPECT_EQ(header->magic, c.magic) << c.what;
    EXPECT_EQ(header->rawSize, c.raw.size()) << c.what;
    // The block is exactly header plus payload, with no padding.
    EXPECT_EQ(block.size(), 12 + header->PayloadSize()) << c.what;
    if (c.magic == core::kBlockMagicStored) {  // stored payload is the data itself
      EXPECT_TRUE(std::equal(c.raw.begin(), c.raw.end(), block.begin() + 12)) << c.what;
    }
    // Ten extra bytes preset to 0x5A act as a guard that shows any write past the raw size.
    Bytes out(c.raw.size() + 10, std::byte{0x5A});
    ASSERT_EQ(Decode(block, out), c.raw.size()) << c.what;
    EXPECT_TRUE(std::equal(c.raw.begin(), c.raw.end(), out.begin())) << c.what;
    EXPECT_EQ(out[c.raw.size()], std::byte{0x5A}) << c.what << ": wrote past the raw size";
  }
}

TEST(CompressedBlock, CorruptBlocksFail) {
  // A genuine zlib payload of 3000 text bytes is reused under forged headers below.
  Bytes const text = TextBytes(3000, 4);
  Bytes const zlib = Block(text);
  Bytes const payload(zlib.begin() + 12, zlib.end());
  // stored holds the true compressed length, so in each case only the field under test is wrong.
  auto const stored = static_cast<std::uint32_t>(payload.size());
  struct Case {
    char const * what;
    Bytes block;
    std::size_t outSize;
  };
  // Stored blocks are written with a stored-size field of 0 and take their length from the raw
  // size; "short payload" asks for 3001 bytes where only 3000 follow.
  Case const cases[] = {
      {"unknown magic", RawBlock(0x04C47531, 3000, stored, payload), 3000},
      {"raw size beyond the caller's buffer", RawBlock(core::kBlockMagicZlib, 3000, stored,
                                                       payload), 2999},
      {"stored block beyond the caller's buffer",
       RawBlock(core::kBlockMagicStored, 4000, 0, text), 3999},
      {"inflates to more than the raw size", RawBlock(core::kBlockMagicZlib, 2999, stored,
                                                      payload), 3000},
      {"inflates to less than the raw size", RawBlock(core::kBlockMagicZlib, 3001, stored,
                                                      payload), 4000},
      {"stored size beyond the input buffer",
       RawBlock(core::kBlockMagicZlib, 3000,
                static_cast<std::uint32_t>(BlockDecoder::InputCapacity() + 1), payload), 3000},
      {"stored size of 4 GB", RawBlock(core::kBlockMagicZlib, 3000, 0xFFFFFFFF, payload), 3000},
      {"not a zlib stream", RawBlock(core::kBlockMagicZlib, 3000, stored, text), 3000},
      {"stored block with a short payload", RawBlock(core::kBlockMagicStored, 3001, 0, text),
       4000},
  };
  for (Case const & c : cases) {
    Bytes out(c.outSize);
    EXPECT_FALSE(Decode(c.block, out)) << c.what;
  }
  // Every cut of a good block is a short read.
  for (Bytes const & good : {zlib, Block(RandomBytes(700, 5))}) {
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
      Bytes out(4000);
      EXPECT_FALSE(Decode(Bytes(good.begin(), good.begin() + cut), out)) << "cut at " << cut;
    }
  }
}

TEST(CompressedBlock, StreamsOfOneKilobyteUnitsDecodeWholeAndRefuseEmptyOrLargeBlocks) {
  // 2500 bytes in 1024-byte units give blocks of 1024, 1024 and 452 raw bytes, hence three
  // lengths.
  Bytes const data = TextBytes(2500, 6);
  Bytes stream;
  std::vector<std::uint32_t> lengths;
  ASSERT_TRUE(core::AppendCompressedStream(stream, data, 1024, core::BlockPayload::ZlibOnly,
                                           &lengths));
  ASSERT_EQ(lengths.size(), 3u);
  // Each entry in lengths is one block's encoded byte size, so together they cover the whole
  // stream.
  EXPECT_EQ(lengths[0] + lengths[1] + lengths[2], stream.size());

  BlockDecoder decoder;
  Bytes out(data.size());
  MemorySource good(stream);
  // DecodeStream must fill all 2500 bytes of out from 1024-byte units.
  ASSERT_TRUE(decoder.DecodeStream(good, out, 1024));
  EXPECT_EQ(out, data);

  // An empty block in the middle would never finish the stream.
  Bytes withEmpty = Block({});
  // The empty block is placed before the otherwise good stream.
  withEmpty.insert(withEmpty.end(), stream.begin(), stream.end());
  MemorySource empty(withEmpty);
  EXPECT_FALSE(decoder.DecodeStream(empty, out, 1024));

  // One block of more than the unit.
  Bytes big = Block(data, core::BlockPayload::ZlibOnly);
  MemorySource large(big);
  // A single 2500-byte block exceeds the 1024-byte unit and is refused.
  EXPECT_FALSE(decoder.DecodeStream(large, out, 1024));
}

}  // namespace
