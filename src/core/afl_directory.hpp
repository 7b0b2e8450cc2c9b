#pragma once
// The directory of a library archive (".afl"): a 32-byte header (member count at 16, name-table
// size at 20, directory offset at 24) and, at the directory offset, two compressed streams of
// 1024-byte blocks: N entries of 84 bytes (size in the low 24 bits, first-block offset, name
// offset at 20, 30 on-disk block lengths at 24) and the zero-terminated folded member names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/compressed_block.hpp"
#include "platform/file.hpp"

namespace core {

class AflDirectory {
public:
  static constexpr std::size_t kHeaderSize = 32;
  static constexpr std::size_t kEntrySize = 84;
  static constexpr std::size_t kMemberBlocks = 30;

  // Reads the header and directory of `archive` (any position). False for anything that does
  // not hold together: counts the file cannot hold, offsets beyond its end, bad blocks.
  bool Read(platform::File & archive, BlockDecoder & decoder);
  void Clear();

  std::size_t Count() const { return m_count; }
  // The member's name, nothing when its offset or terminator lies outside the name table.
  std::optional<std::string_view> Name(std::size_t i) const;
  std::uint32_t Size(std::size_t i) const;  // 24 bits
  // The 31 block boundaries: first-block offset, then after each of the 30 blocks.
  std::array<std::uint64_t, kMemberBlocks + 1> BlockStarts(std::size_t i) const;
  // The first member whose stored name equals `foldedName`, or -1.
  int Find(std::string_view foldedName) const;

private:
  std::uint32_t Word(std::size_t i, std::size_t at) const;

  std::vector<std::byte> m_entries;
  std::vector<char> m_names;
  std::size_t m_count = 0;
};

}  // namespace core
