#pragma once
// What the cell readers need from an open data file: its position, raw reads, and reads of a
// compressed stream (a chain of 12-byte-headed blocks of at most 32768 raw bytes) that must
// deliver exactly the requested number of bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mapdb {

class CellSource {
public:
  virtual ~CellSource() = default;
  virtual std::int64_t Position() = 0;
  virtual std::int64_t Size() = 0;
  // False when the target lies beyond the end (the position is then unchanged).
  virtual bool Seek(std::int64_t position) = 0;
  // Bytes delivered (fewer at the end of the data).
  virtual std::size_t Read(std::span<std::byte> out) = 0;
  // True when the whole of `out` was filled from the compressed stream at the position.
  virtual bool ReadCompressed(std::span<std::byte> out) = 0;
};

}  // namespace mapdb
