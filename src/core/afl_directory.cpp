/*
 * Reads the directory of a library archive and answers questions about its members. Read checks
 * the header and refuses counts that the rest of the file cannot hold, then decodes the compressed
 * entry table and the name table that follows it from one stream. Name, Size and BlockStarts then
 * read fields straight out of the raw 84-byte entries, and Find searches the names in order.
 */
#include "core/afl_directory.hpp"

#include <cstring>

namespace core {
namespace {

std::uint32_t WordAt(std::span<std::byte const> bytes, std::size_t at) {
  std::uint32_t v = 0;
  // The four bytes are copied as they lie, so the value is in the host's byte order.
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Smallest number of on-disk bytes that can hold `rawBytes` in 1024-byte blocks.
std::uint64_t MinStreamBytes(std::uint64_t rawBytes) {
  // Rounds up to whole 1024-byte blocks and counts kBlockHeaderSize bytes for each. For 100
  // entries, 8400 raw bytes need 9 blocks, so at least 9 * kBlockHeaderSize bytes.
  return (rawBytes + kDirectoryBlockUnit - 1) / kDirectoryBlockUnit * kBlockHeaderSize;
}

}  // namespace

void AflDirectory::Clear() {
  m_entries.clear();
  m_names.clear();
  m_count = 0;
}

bool AflDirectory::Read(platform::File & archive, BlockDecoder & decoder) {
  // The directory is cleared first, so every failure leaves it empty.
  Clear();
  std::int64_t const fileSize = archive.Size();
  std::array<std::byte, kHeaderSize> header{};
  if (fileSize < static_cast<std::int64_t>(kHeaderSize) ||
      archive.Seek(0, platform::SeekFrom::Begin) != 0 ||
      archive.Read(header) != static_cast<std::int64_t>(header.size()))
    return false;
  std::uint64_t const count = WordAt(header, 16);
  std::uint64_t const nameBytes = WordAt(header, 20);
  std::uint64_t const directoryOffset = WordAt(header, 24);
  // Every 1024 raw bytes need a block of at least a header on disk: counts that the rest of
  // the file cannot hold are refused before anything is allocated.
  std::uint64_t const entryBytes = count * kEntrySize;
  auto const size = static_cast<std::uint64_t>(fileSize);
  // The offset is checked before `size - directoryOffset`, so that subtraction cannot wrap around.
  if (directoryOffset > size ||
      MinStreamBytes(entryBytes) + MinStreamBytes(nameBytes) > size - directoryOffset ||
      archive.Seek(static_cast<std::int64_t>(directoryOffset), platform::SeekFrom::Begin) < 0)
    return false;
  m_entries.resize(entryBytes);
  m_names.resize(nameBytes);
  FileSource source(archive);
  // The entries come first and the names directly after them in the same source, so the two decode
  // calls must stay in this order.
  if (!decoder.DecodeStream(source, m_entries, kDirectoryBlockUnit) ||
      !decoder.DecodeStream(source, std::as_writable_bytes(std::span(m_names)),
                            kDirectoryBlockUnit)) {
    Clear();
    return false;
  }
  // The count is set only after both streams have decoded, so no entry is visible after a partial
  // read.
  m_count = count;
  return true;
}

std::uint32_t AflDirectory::Word(std::size_t i, std::size_t at) const {
  // No bounds check is made here; each caller checks i against m_count first.
  return WordAt(m_entries, i * kEntrySize + at);
}

std::optional<std::string_view> AflDirectory::Name(std::size_t i) const {
  if (i >= m_count) return std::nullopt;
  std::uint32_t const offset = Word(i, 20);
  if (offset >= m_names.size()) return std::nullopt;
  char const * name = m_names.data() + offset;
  // The search for the terminator stays inside the name table, so a name with no terminator gives
  // nothing.
  void const * end = std::memchr(name, '\0', m_names.size() - offset);
  if (end == nullptr) return std::nullopt;
  return std::string_view(name, static_cast<std::size_t>(static_cast<char const *>(end) - name));
}

std::uint32_t AflDirectory::Size(std::size_t i) const {
  // A member index out of range has size 0.
  return i < m_count ? Word(i, 0) & 0xFFFFFF : 0;
}

std::array<std::uint64_t, AflDirectory::kMemberBlocks + 1> AflDirectory::BlockStarts(
    std::size_t i) const {
  std::array<std::uint64_t, kMemberBlocks + 1> starts{};
  // An index out of range gives all zeros.
  if (i >= m_count) return starts;
  starts[0] = Word(i, 4);
  for (std::size_t k = 0; k < kMemberBlocks; ++k) {
    std::uint16_t length = 0;
    std::memcpy(&length, m_entries.data() + i * kEntrySize + 24 + 2 * k, sizeof length);
    // The 30 lengths at 24..83 fill the rest of the 84-byte entry. Starting at 4096 with lengths
    // 300 and 512, the bounds are 4096, 4396 and 4908.
    starts[k + 1] = starts[k] + length;
  }
  return starts;
}

int AflDirectory::Find(std::string_view foldedName) const {
  for (std::size_t i = 0; i < m_count; ++i)
    if (Name(i) == foldedName) return static_cast<int>(i);
  return -1;
}

}  // namespace core
