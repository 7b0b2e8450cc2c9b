#pragma once
// FileLib: the one reader of the system's read-only data files. A file named N in directory Y
// of directory X is looked for first as member N of the library archive "X/Y.afl" and only then
// as the plain file. Archive members are chains of compressed blocks of 32768 raw bytes, so any
// position costs at most one block decode; the last decoded block is kept, so sequential reads
// decode each block once. The archive stays open between members of the same directory.
//
// Paths are device paths (platform::Device(): case-insensitive, below the device root).
// Archives are untrusted: a corrupt header or directory makes the reader pass the archive over
// and use the plain file; a corrupt block makes the read fail. A read always progresses or
// fails.
//
// One reader per subsystem; a reader is used by one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/afl_directory.hpp"
#include "core/compressed_block.hpp"
#include "platform/file.hpp"

namespace core {

enum class SeekMode : int { Begin = 1, Current = 2, End = 3 };

class FileLib {
public:
  static constexpr std::size_t kMaxNameLength = 31;
  static constexpr std::size_t kMemberBlocks = 30;
  static constexpr int kDefaultPlainBlockSize = 32768;
  static constexpr int kMinPlainBlockSize = 256;

  explicit FileLib(std::string_view name = "default");
  ~FileLib();
  FileLib(FileLib const &) = delete;
  FileLib & operator=(FileLib const &) = delete;

  // Archive first, then the plain file. The member index in its archive, 0 for a plain file,
  // -1 when neither exists.
  int Open(std::string_view path);
  // The plain file only, read in units of `blockSize` bytes (256 … 32768; -1 keeps the current
  // size). Reopening the path that is open only changes the block size. 0 or -1.
  int OpenPlain(std::string_view path, int blockSize = -1);

  // Reads up to `destination.size()` bytes from the position; `delivered` receives the count.
  // Stops early at the end of the file. False when a block fails to decode (or nothing is open,
  // or the read buffer cannot be allocated); `delivered` then counts what came before.
  bool Read(std::span<std::byte> destination, std::size_t & delivered);
  // Bytes delivered, whatever the outcome.
  std::size_t Read(void * destination, std::size_t length);

  // Mode Begin: to `value`; Current: by `value`; End: to size + `value`. A target before 0 or
  // beyond the size leaves the position unchanged. Returns the position.
  std::int64_t Seek(std::int64_t value, SeekMode mode);
  std::int64_t Position() const { return m_position; }
  std::int64_t Size() const { return m_size; }

  // Closes a plain file; an archive stays open for its next member. The position state is reset.
  void Close();

  // Reads a compressed record at the position: ceil(length / 32768) blocks, block i into
  // destination + i × 32768. True only when the blocks fill the whole destination.
  bool ReadCompressedBlock(std::span<std::byte> destination);

  std::string_view Name() const { return m_name; }
  bool IsOpen() const { return m_inArchive || m_plain.IsOpen(); }
  bool InArchive() const { return m_inArchive; }
  // Device path of the open archive (empty when none).
  std::string const & ArchivePath() const { return m_archivePath; }
  // Blocks loaded into the read buffer since the last open.
  int BlockLoads() const { return m_blockLoads; }

private:
  bool OpenArchive(std::string const & archivePath, std::string_view archiveName);
  void CloseArchive();
  void StartMember(int index);
  void ResetPosition();
  bool LoadBlock(std::int64_t index, std::size_t unit);

  std::string m_name;

  platform::File m_plain;
  std::string m_plainPath;
  platform::File m_archive;
  std::string m_archivePath;
  std::string m_archiveName;
  AflDirectory m_directory;
  bool m_inArchive = false;

  std::int64_t m_size = 0;
  std::int64_t m_position = 0;
  std::int64_t m_bufferBlock = -1;
  std::size_t m_valid = 0;
  int m_blockLoads = 0;
  std::array<std::uint64_t, kMemberBlocks + 1> m_blockStarts{};
  int m_plainBlockSize = kDefaultPlainBlockSize;

  std::unique_ptr<std::byte[]> m_readBuffer;
  std::unique_ptr<BlockDecoder> m_memberDecoder;  // member blocks, archive directories
  std::unique_ptr<BlockDecoder> m_recordDecoder;  // compressed records read through Read()
};

}  // namespace core
