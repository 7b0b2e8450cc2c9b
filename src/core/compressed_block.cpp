/*
 * Reads compressed blocks back. A header is parsed and its magic checked, and its sizes are
 * compared with the caller's buffer and the input buffer before any payload is read. The payload
 * is then copied directly for stored blocks or inflated through one reused zlib state.
 * DecodeStream repeats DecodeBlock until the output is full, and sources supply bytes through
 * ReadSome, so memory, files and archive members all share the decoder.
 */
#include "core/compressed_block.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace core {
namespace {

// Word copies header bytes in native order, which matches the on-disk little-endian order only on
// little-endian targets.
static_assert(std::endian::native == std::endian::little, "block headers are read in place");

std::uint32_t Word(std::span<std::byte const, kBlockHeaderSize> bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// A short read counts as failure, whether it comes from the end of the data or from a read error.
bool ReadExactly(ByteSource & source, std::span<std::byte> buffer) {
  return source.ReadSome(buffer) == buffer.size();
}

}  // namespace

std::optional<BlockHeader> ParseBlockHeader(std::span<std::byte const, kBlockHeaderSize> bytes) {
  BlockHeader h{Word(bytes, 0), Word(bytes, 4), Word(bytes, 8)};
  if (!h.IsZlib() && !h.IsStored()) return std::nullopt;
  return h;
}

std::size_t MemorySource::ReadSome(std::span<std::byte> buffer) {
  // The count is clamped to the bytes left, so m_pos never passes the end and a read at the end
  // returns 0.
  std::size_t const n = std::min(buffer.size(), m_data.size() - m_pos);
  if (n > 0) std::memcpy(buffer.data(), m_data.data() + m_pos, n);
  m_pos += n;
  return n;
}

BlockDecoder::BlockDecoder() = default;

BlockDecoder::~BlockDecoder() {
  if (m_zlibReady) inflateEnd(&m_zlib);
}

std::size_t BlockDecoder::InputCapacity() {
  static std::size_t const capacity = compressBound(kCompressedInputRawBound);
  return capacity;
}

bool BlockDecoder::EnsureInput() {
  if (!m_input) m_input.reset(new (std::nothrow) std::byte[InputCapacity()]);
  return m_input != nullptr;
}

bool BlockDecoder::Inflate(std::span<std::byte const> in, std::span<std::byte> out) {
  // The first call initializes the state and later calls reset it, so one inflate state serves
  // every block.
  if (!m_zlibReady) {
    m_zlib = z_stream{};
    if (inflateInit(&m_zlib) != Z_OK) return false;
    m_zlibReady = true;
  } else if (inflateReset(&m_zlib) != Z_OK) {
    return false;
  }
  std::byte spare{};  // zlib wants a valid pointer even for an empty output
  m_zlib.next_in = reinterpret_cast<Bytef *>(const_cast<std::byte *>(in.data()));
  m_zlib.avail_in = static_cast<uInt>(in.size());
  m_zlib.next_out = reinterpret_cast<Bytef *>(out.empty() ? &spare : out.data());
  m_zlib.avail_out = static_cast<uInt>(out.size());
  // Example: a header claiming 100 raw bytes whose stream ends after 80 returns Z_STREAM_END, but
  // total_out is 80, not 100, so the block fails.
  int const rc = inflate(&m_zlib, Z_FINISH);
  // The stream must end exactly at the raw size: a longer one leaves Z_BUF_ERROR/Z_OK.
  return rc == Z_STREAM_END && m_zlib.total_out == out.size();
}

std::optional<std::size_t> BlockDecoder::DecodeBlock(ByteSource & source, std::span<std::byte> out,
                                                     std::size_t maxRaw) {
  std::array<std::byte, kBlockHeaderSize> raw{};
  if (!ReadExactly(source, raw)) return std::nullopt;
  auto const header = ParseBlockHeader(raw);
  if (!header) return std::nullopt;
  std::size_t const rawSize = header->rawSize;
  // Sizes are checked before any payload is read, so a bad header never causes a write past out.
  if (rawSize > out.size() || rawSize > maxRaw) return std::nullopt;
  auto const target = out.first(rawSize);
  if (header->IsStored()) {
    if (!ReadExactly(source, target)) return std::nullopt;
    return rawSize;
  }
  // storedSize is bounded by the input buffer, so a header cannot make the read overrun m_input.
  if (!EnsureInput() || header->storedSize > InputCapacity()) return std::nullopt;
  auto const input = std::span(m_input.get(), header->storedSize);
  if (!ReadExactly(source, input) || !Inflate(input, target)) return std::nullopt;
  return rawSize;
}

bool BlockDecoder::DecodeStream(ByteSource & source, std::span<std::byte> out,
                                std::size_t unit) {
  std::size_t done = 0;
  while (done < out.size()) {
    // unit is passed as maxRaw, so each block of a stream may hold at most one unit.
    auto const n = DecodeBlock(source, out.subspan(done), unit);
    if (!n || *n == 0) return false;  // an empty block would never finish the stream
    done += *n;
  }
  return true;
}

}  // namespace core
