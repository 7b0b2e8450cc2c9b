#pragma once
// Writers of the compressed-block formats for our own tools: compressed streams (a chain of
// blocks of at most one unit each) and library archives (".afl").

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/afl_directory.hpp"
#include "core/compressed_block.hpp"

namespace core {

enum class BlockPayload {
  Smallest,  // deflated at level 9, or stored when deflating does not make it smaller
  ZlibOnly,  // always deflated (archive directories and name tables)
};

// Appends one block holding `raw` (at most 65535 bytes of payload). False when zlib fails.
bool AppendBlock(std::vector<std::byte> & out, std::span<std::byte const> raw,
                 BlockPayload payload = BlockPayload::Smallest);

// Appends `data` as a compressed stream of `unit`-byte blocks (every block but the last full);
// `blockLengths` (when given) receives the on-disk length of each block. Nothing is appended
// for empty data. False when zlib fails.
bool AppendCompressedStream(std::vector<std::byte> & out, std::span<std::byte const> data,
                            std::size_t unit = kDataBlockUnit,
                            BlockPayload payload = BlockPayload::Smallest,
                            std::vector<std::uint32_t> * blockLengths = nullptr);

// The layout of a library archive.
inline constexpr std::size_t kAflHeaderSize = AflDirectory::kHeaderSize;
inline constexpr std::size_t kAflEntrySize = AflDirectory::kEntrySize;
inline constexpr std::size_t kAflMaxBlocks = AflDirectory::kMemberBlocks;
inline constexpr std::size_t kAflMaxMemberSize = kAflMaxBlocks * kDataBlockUnit;

// Collects members and builds the archive bytes. Member names are the system's 8-bit text;
// they are stored folded (table 2), and two names that fold alike are refused.
class AflWriter {
public:
  // False (with `error` set) for a member larger than 30 blocks or a duplicate folded name.
  bool AddMember(std::string_view name, std::span<std::byte const> data, std::string & error);
  std::size_t MemberCount() const { return m_entries.size(); }

  // The whole archive: header, member blocks, then directory and name table as compressed
  // streams of 1024-byte zlib blocks. False when it would pass 4 GB or zlib fails.
  bool Build(std::vector<std::byte> & archive, std::string & error) const;

  // Builds and writes through a temporary file renamed into place; 0 or errno (EINVAL when
  // building failed, `error` set).
  int WriteDeviceFile(std::string_view devicePath, std::string & error) const;
  int WriteHostFile(std::string const & hostPath, std::string & error) const;

private:
  struct Entry {
    std::string foldedName;
    std::uint32_t size = 0;
    std::vector<std::byte> blocks;
    std::vector<std::uint32_t> blockLengths;
  };
  std::vector<Entry> m_entries;
};

}  // namespace core
