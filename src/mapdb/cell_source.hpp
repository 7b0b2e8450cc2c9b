#pragma once
// What the cell readers need from an open data file: its position, raw reads, and reads of a
// compressed stream (a chain of 12-byte-headed blocks of at most 32768 raw bytes) that must
// deliver exactly the requested number of bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace core {
class FileLib;
class BlockDecoder;
}  // namespace core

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

// A data file opened through the file library (archive member or plain file).
class FileLibCellSource final : public CellSource {
public:
  explicit FileLibCellSource(core::FileLib & file) : m_file(file) {}
  std::int64_t Position() override;
  std::int64_t Size() override;
  bool Seek(std::int64_t position) override;
  std::size_t Read(std::span<std::byte> out) override;
  bool ReadCompressed(std::span<std::byte> out) override;

private:
  core::FileLib & m_file;
};

// Bytes in memory (tests, fuzzing, the writer's own checks).
class MemoryCellSource final : public CellSource {
public:
  explicit MemoryCellSource(std::span<std::byte const> data);
  ~MemoryCellSource() override;
  std::int64_t Position() override { return static_cast<std::int64_t>(m_pos); }
  std::int64_t Size() override { return static_cast<std::int64_t>(m_data.size()); }
  bool Seek(std::int64_t position) override;
  std::size_t Read(std::span<std::byte> out) override;
  bool ReadCompressed(std::span<std::byte> out) override;

private:
  std::span<std::byte const> m_data;
  std::size_t m_pos = 0;
  std::unique_ptr<core::BlockDecoder> m_decoder;
};

}  // namespace mapdb
