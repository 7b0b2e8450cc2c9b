#pragma once
// Builders of block and archive bytes for the tests, including deliberately corrupt ones.

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_writer.hpp"

namespace block_test {

using Bytes = std::vector<std::byte>;

inline Bytes ToBytes(std::string_view text) {
  auto const b = std::as_bytes(std::span(text));
  return Bytes(b.begin(), b.end());
}

inline std::string ToText(std::span<std::byte const> bytes) {
  return std::string(reinterpret_cast<char const *>(bytes.data()), bytes.size());
}

// Incompressible bytes (fixed seed): stored blocks.
inline Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto & x : b) x = static_cast<std::byte>(rng() & 0xFF);
  return b;
}

// Compressible bytes that still differ at every position: zlib blocks.
inline Bytes TextBytes(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::byte>('a' + (i * 7 + i / 97 + seed) % 26);
  return b;
}

inline void PutWord(Bytes & out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

inline void SetWord(Bytes & out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

// A block with whatever header the test wants in front of `payload`.
inline Bytes RawBlock(std::uint32_t magic, std::uint32_t rawSize, std::uint32_t storedSize,
                      std::span<std::byte const> payload) {
  Bytes b;
  PutWord(b, magic);
  PutWord(b, rawSize);
  PutWord(b, storedSize);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

inline Bytes Block(std::span<std::byte const> raw,
                   core::BlockPayload payload = core::BlockPayload::Smallest) {
  Bytes b;
  core::AppendBlock(b, raw, payload);
  return b;
}

// One directory entry.
inline Bytes Entry(std::uint32_t sizeWord, std::uint32_t firstOffset, std::uint32_t nameOffset,
                   std::vector<std::uint16_t> const & lengths) {
  Bytes e(core::kAflEntrySize, std::byte{0});
  SetWord(e, 0, sizeWord);
  SetWord(e, 4, firstOffset);
  SetWord(e, 20, nameOffset);
  for (std::size_t k = 0; k < lengths.size() && k < 30; ++k) {
    e[24 + 2 * k] = static_cast<std::byte>(lengths[k] & 0xFF);
    e[25 + 2 * k] = static_cast<std::byte>(lengths[k] >> 8);
  }
  return e;
}

// Header + `body` (member blocks, starting at offset 32) + directory and name table streams.
inline Bytes Assemble(std::uint32_t count, Bytes const & body, Bytes const & directory,
                      std::string_view names) {
  Bytes a(core::kAflHeaderSize, std::byte{0});
  a.insert(a.end(), body.begin(), body.end());
  SetWord(a, 16, count);
  SetWord(a, 20, static_cast<std::uint32_t>(names.size()));
  SetWord(a, 24, static_cast<std::uint32_t>(a.size()));
  core::AppendCompressedStream(a, directory, core::kDirectoryBlockUnit,
                               core::BlockPayload::ZlibOnly);
  core::AppendCompressedStream(a, ToBytes(names), core::kDirectoryBlockUnit,
                               core::BlockPayload::ZlibOnly);
  return a;
}

}  // namespace block_test
