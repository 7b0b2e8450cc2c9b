/*
 * Provides two cell sources. One forwards to a file library handle. The other serves a byte span
 * with its own cursor and a block decoder created on the first compressed read and reused after.
 */
#include "mapdb/cell_source.hpp"

#include <algorithm>
#include <cstring>

#include "core/compressed_block.hpp"
#include "core/file_lib.hpp"

namespace mapdb {

std::int64_t FileLibCellSource::Position() { return m_file.Position(); }
std::int64_t FileLibCellSource::Size() { return m_file.Size(); }

bool FileLibCellSource::Seek(std::int64_t position) {
  if (position < 0 || position > m_file.Size()) return false;
  // The seek counts only when the library reports landing exactly on the target.
  return m_file.Seek(position, core::SeekMode::Begin) == position;
}

std::size_t FileLibCellSource::Read(std::span<std::byte> out) {
  std::size_t delivered = 0;
  m_file.Read(out, delivered);
  return delivered;
}

bool FileLibCellSource::ReadCompressed(std::span<std::byte> out) {
  return m_file.ReadCompressedBlock(out);
}

MemoryCellSource::MemoryCellSource(std::span<std::byte const> data) : m_data(data) {}
MemoryCellSource::~MemoryCellSource() = default;

bool MemoryCellSource::Seek(std::int64_t position) {
  // The end itself is a valid position, and a later Read there delivers nothing.
  if (position < 0 || static_cast<std::uint64_t>(position) > m_data.size()) return false;
  m_pos = static_cast<std::size_t>(position);
  return true;
}

std::size_t MemoryCellSource::Read(std::span<std::byte> out) {
  std::size_t const n = std::min(out.size(), m_data.size() - m_pos);
  if (n > 0) std::memcpy(out.data(), m_data.data() + m_pos, n);
  m_pos += n;
  return n;
}

bool MemoryCellSource::ReadCompressed(std::span<std::byte> out) {
  if (!m_decoder) m_decoder = std::make_unique<core::BlockDecoder>();
  core::MemorySource source(m_data.subspan(m_pos));
  bool const ok = m_decoder->DecodeStream(source, out, core::kDataBlockUnit);
  // The cursor advances by the bytes the decoder consumed, whether or not it succeeded.
  m_pos += source.Offset();
  return ok;
}

}  // namespace mapdb
