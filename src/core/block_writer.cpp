/*
 * Serializes data into chains of compressed blocks and assembles library archives. AppendBlock
 * writes one 12-byte header and its payload, and AppendCompressedStream cuts data into unit-sized
 * pieces, calling AppendBlock once per piece and optionally recording each block's encoded length.
 * AflWriter::AddMember compresses each member as soon as it is added, so Build only lays out
 * bytes: zeroed header space, then member blocks in insertion order, then the directory and the
 * name table, each compressed as its own stream. The Write methods run Build and pass the result
 * to the platform's atomic file writers.
 */
#include "core/block_writer.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "core/folding.hpp"
#include "platform/file.hpp"

namespace core {
namespace {

// Appends v as four bytes, least significant first, matching the little-endian block and archive
// headers.
void PutWord(std::vector<std::byte> & out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

// Overwrites four bytes of a region that already exists, so `at` must hold at least four bytes.
void SetWord(std::span<std::byte> at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool AppendBlock(std::vector<std::byte> & out, std::span<std::byte const> raw,
                 BlockPayload payload) {
  // compressBound sizes the buffer for the worst case, and compress2 then shrinks packedSize to
  // the bytes it actually produced.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::byte> packed(packedSize);
  if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                reinterpret_cast<Bytef const *>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK)
    return false;
  // Example: 100 random bytes that pack to 111 are stored raw under Smallest, giving 12 header
  // bytes plus 100. ZlibOnly always keeps the deflated form, even when it is larger.
  bool const stored = payload == BlockPayload::Smallest && packedSize >= raw.size();
  PutWord(out, stored ? kBlockMagicStored : kBlockMagicZlib);
  PutWord(out, static_cast<std::uint32_t>(raw.size()));
  // Stored blocks carry 0 as their stored size, and the decoder reads rawSize payload bytes for
  // them.
  PutWord(out, stored ? 0 : static_cast<std::uint32_t>(packedSize));
  if (stored)
    out.insert(out.end(), raw.begin(), raw.end());
  else
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
  return true;
}

bool AppendCompressedStream(std::vector<std::byte> & out, std::span<std::byte const> data,
                            std::size_t unit, BlockPayload payload,
                            std::vector<std::uint32_t> * blockLengths) {
  for (std::size_t at = 0; at < data.size(); at += unit) {
    std::size_t const before = out.size();
    // The last piece takes whatever remains, so 70000 bytes with unit 32768 become blocks of
    // 32768, 32768 and 4464.
    if (!AppendBlock(out, data.subspan(at, std::min(unit, data.size() - at)), payload))
      return false;
    if (blockLengths != nullptr)
      blockLengths->push_back(static_cast<std::uint32_t>(out.size() - before));
  }
  return true;
}

bool AflWriter::AddMember(std::string_view name, std::span<std::byte const> data,
                          std::string & error) {
  // A name containing NUL is refused because the name table stores each name NUL-terminated.
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    error = "invalid member name";
    return false;
  }
  if (data.size() > kAflMaxMemberSize) {
    error = "larger than " + std::to_string(kAflMaxMemberSize) + " bytes (30 blocks of 32768)";
    return false;
  }
  Entry entry;
  entry.foldedName = FoldedCentral(name);
  for (Entry const & e : m_entries) {
    if (e.foldedName == entry.foldedName) {
      error = "name folds to the same member name as another file";
      return false;
    }
  }
  // The cast is exact because the size was capped at kAflMaxMemberSize above.
  entry.size = static_cast<std::uint32_t>(data.size());
  if (!AppendCompressedStream(entry.blocks, data, kDataBlockUnit, BlockPayload::Smallest,
                              &entry.blockLengths)) {
    error = "compression failed";
    return false;
  }
  // An entry is stored only once it is fully built, so on any failure m_entries stays as it was.
  m_entries.push_back(std::move(entry));
  return true;
}

bool AflWriter::Build(std::vector<std::byte> & archive, std::string & error) const {
  // The header is reserved as zeros and filled in once the directory offset is known; fields not
  // set below stay zero.
  archive.assign(kAflHeaderSize, std::byte{0});
  std::vector<std::byte> directory;
  std::vector<std::byte> names;
  for (Entry const & e : m_entries) {
    // A member's offset is the archive position of its first block, and it must fit the 32-bit
    // entry field.
    std::uint64_t const offset = archive.size();
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
      error = "archive larger than 4 GB";
      return false;
    }
    std::size_t const at = directory.size();
    directory.resize(at + kAflEntrySize, std::byte{0});
    auto const entry = std::span(directory).subspan(at, kAflEntrySize);
    SetWord(entry.subspan(0), e.size);  // the top byte stays zero
    SetWord(entry.subspan(4), static_cast<std::uint32_t>(offset));
    // The name offset is taken before this member's name is appended, so it points at the start of
    // that name.
    SetWord(entry.subspan(20), static_cast<std::uint32_t>(names.size()));
    for (std::size_t k = 0; k < e.blockLengths.size(); ++k) {
      // Each block length is written as two little-endian bytes from byte 24 on, one pair per
      // block.
      entry[24 + 2 * k] = static_cast<std::byte>(e.blockLengths[k] & 0xFF);
      entry[25 + 2 * k] = static_cast<std::byte>(e.blockLengths[k] >> 8);
    }
    for (char c : e.foldedName) names.push_back(static_cast<std::byte>(c));
    names.push_back(std::byte{0});
    archive.insert(archive.end(), e.blocks.begin(), e.blocks.end());
  }
  std::uint64_t const directoryOffset = archive.size();
  if (directoryOffset > std::numeric_limits<std::uint32_t>::max()) {
    error = "archive larger than 4 GB";
    return false;
  }
  auto header = std::span(archive).first(kAflHeaderSize);
  SetWord(header.subspan(16), static_cast<std::uint32_t>(m_entries.size()));
  SetWord(header.subspan(20), static_cast<std::uint32_t>(names.size()));
  SetWord(header.subspan(24), static_cast<std::uint32_t>(directoryOffset));
  // The directory starts at the offset stored at header byte 24, and the name stream follows it
  // directly.
  if (!AppendCompressedStream(archive, directory, kDirectoryBlockUnit, BlockPayload::ZlibOnly) ||
      !AppendCompressedStream(archive, names, kDirectoryBlockUnit, BlockPayload::ZlibOnly)) {
    error = "compression failed";
    return false;
  }
  return true;
}

int AflWriter::WriteDeviceFile(std::string_view devicePath, std::string & error) const {
  std::vector<std::byte> archive;
  // EINVAL stands for any Build failure, and error then carries the reason.
  if (!Build(archive, error)) return EINVAL;
  return platform::WriteFileAtomically(devicePath, archive);
}

int AflWriter::WriteHostFile(std::string const & hostPath, std::string & error) const {
  std::vector<std::byte> archive;
  if (!Build(archive, error)) return EINVAL;
  return platform::WriteHostFileAtomically(hostPath, archive);
}

}  // namespace core
