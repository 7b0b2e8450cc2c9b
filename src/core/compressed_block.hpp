#pragma once
// Compressed blocks: a 12-byte header (magic, raw size, stored size; little-endian) and a
// payload that is either a zlib stream or the raw bytes themselves. Large records and archive
// members are chains of such blocks, each holding at most one unit of raw data (32768 bytes for
// data, 1024 bytes for archive directories and name tables), so any position is reached by
// decoding one block.
//
// Every size in a header is untrusted: a block is decoded only when its raw size fits the
// caller's buffer and its stored size fits the input buffer; anything else fails.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/file.hpp"

namespace core {

inline constexpr std::uint32_t kBlockMagicZlib = 0x04C47530;
inline constexpr std::uint32_t kBlockMagicStored = 0x24C47532;
inline constexpr std::size_t kBlockHeaderSize = 12;
inline constexpr std::size_t kDataBlockUnit = 32768;
inline constexpr std::size_t kDirectoryBlockUnit = 1024;
// The compressed-input buffer holds zlib's bound for this many raw bytes.
inline constexpr std::size_t kCompressedInputRawBound = 33768;

struct BlockHeader {
  std::uint32_t magic = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t storedSize = 0;  // zlib blocks only

  bool IsZlib() const { return magic == kBlockMagicZlib; }
  bool IsStored() const { return magic == kBlockMagicStored; }
  // Bytes of payload that follow the header on disk.
  std::uint64_t PayloadSize() const { return IsZlib() ? storedSize : rawSize; }
};

// Parses a header; nothing for a magic other than the two known ones.
std::optional<BlockHeader> ParseBlockHeader(std::span<std::byte const, kBlockHeaderSize> bytes);

// Where blocks are read from: a file, an archive member, memory.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // Reads up to `buffer.size()` bytes; fewer means the end was reached or the read failed.
  virtual std::size_t ReadSome(std::span<std::byte> buffer) = 0;
};

// A source over an open file, from its current position.
class FileSource final : public ByteSource {
public:
  explicit FileSource(platform::File & file) : m_file(file) {}
  std::size_t ReadSome(std::span<std::byte> buffer) override {
    std::int64_t const n = m_file.Read(buffer);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }

private:
  platform::File & m_file;
};

// A source over bytes in memory.
class MemorySource final : public ByteSource {
public:
  explicit MemorySource(std::span<std::byte const> data) : m_data(data) {}
  std::size_t ReadSome(std::span<std::byte> buffer) override;
  std::size_t Offset() const { return m_pos; }

private:
  std::span<std::byte const> m_data;
  std::size_t m_pos = 0;
};

// Decodes blocks. Owns its compressed-input buffer (allocated on first use, then reused) and
// one inflate state that is reset per block, so steady-state decoding allocates nothing.
class BlockDecoder {
public:
  BlockDecoder();
  ~BlockDecoder();
  BlockDecoder(BlockDecoder const &) = delete;
  BlockDecoder & operator=(BlockDecoder const &) = delete;

  // zlib's bound for kCompressedInputRawBound bytes: the largest stored size accepted.
  static std::size_t InputCapacity();

  // Reads one block from `source` and writes its raw bytes to the front of `out`. Returns the
  // raw size, or nothing when the magic is unknown, the raw size exceeds `out`, the stored size
  // exceeds the input buffer, a read is short, zlib reports an error or the inflated size is
  // not exactly the raw size. `maxRaw` further limits the raw size of this one block.
  std::optional<std::size_t> DecodeBlock(ByteSource & source, std::span<std::byte> out,
                                         std::size_t maxRaw = SIZE_MAX);

  // Decodes a compressed stream: blocks one after another until exactly `out.size()` bytes are
  // produced, each block holding at most `unit` raw bytes. Fails on the first bad block and on
  // a block that produces nothing (the stream would never end).
  bool DecodeStream(ByteSource & source, std::span<std::byte> out, std::size_t unit);

  // False when the input buffer could not be allocated (the caller shows its message).
  bool EnsureInput();

private:
  bool Inflate(std::span<std::byte const> in, std::span<std::byte> out);

  std::unique_ptr<std::byte[]> m_input;
  z_stream m_zlib{};
  bool m_zlibReady = false;
};

}  // namespace core
