/*
 * Reads a file either from a plain path or as a member of a library archive named after its parent
 * directory, behind one position-based interface. Open tries the archive first and falls back to
 * the plain file. Close leaves the archive and its directory open, so later members of the same
 * archive skip reopening it. Read serves bytes from one buffered block and loads blocks by index
 * through LoadBlock, and ReadCompressedBlock decodes block chains from the current position
 * through Read itself.
 */
#include "core/file_lib.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/block_writer.hpp"
#include "core/folding.hpp"
#include "core/message.hpp"

namespace core {
namespace {

// Feeds FileLib's own Read to a BlockDecoder, so compressed records decode from the current
// position in a plain file and in a member alike.
class ReaderSource final : public ByteSource {
public:
  explicit ReaderSource(FileLib & reader) : m_reader(reader) {}
  std::size_t ReadSome(std::span<std::byte> buffer) override {
    std::size_t delivered = 0;
    m_reader.Read(buffer, delivered);
    return delivered;
  }

private:
  FileLib & m_reader;
};

}  // namespace

// Names longer than kMaxNameLength are cut.
FileLib::FileLib(std::string_view name)
    : m_name(name.substr(0, std::min(name.size(), kMaxNameLength))) {}

FileLib::~FileLib() = default;

void FileLib::ResetPosition() {
  m_size = 0;
  m_position = 0;
  // The value -1 means no block is buffered, so the next Read loads one.
  m_bufferBlock = -1;
  m_valid = 0;
  m_blockLoads = 0;
  m_blockStarts.fill(0);
}

void FileLib::CloseArchive() {
  m_archive.Close();
  m_archivePath.clear();
  m_archiveName.clear();
  m_directory.Clear();
}

// The archive stays open, and only the current file and its position are dropped.
void FileLib::Close() {
  m_plain.Close();
  m_plainPath.clear();
  m_inArchive = false;
  ResetPosition();
}

bool FileLib::OpenArchive(std::string const & archivePath, std::string_view archiveName) {
  // The old archive is dropped first, so a failed open leaves no archive open and m_archivePath
  // empty.
  CloseArchive();
  m_archive = platform::File::Open(archivePath, platform::OpenMode::Read);
  if (!m_archive.IsOpen()) return false;
  if (!m_memberDecoder) m_memberDecoder = std::make_unique<BlockDecoder>();
  if (!m_directory.Read(m_archive, *m_memberDecoder)) {
    CloseArchive();
    return false;
  }
  m_archivePath = archivePath;
  m_archiveName = archiveName;
  return true;
}

void FileLib::StartMember(int index) {
  ResetPosition();
  m_size = m_directory.Size(static_cast<std::size_t>(index));
  m_blockStarts = m_directory.BlockStarts(static_cast<std::size_t>(index));
  m_inArchive = true;
}

int FileLib::Open(std::string_view path) {
  Close();
  // Split at the last two separators: rest / parent / file.
  std::size_t const last = path.find_last_of("/\\");
  // Example: a/b/c/file.dat looks up file.dat in a/b/c.afl, and data/x.bin looks in data.afl. A
  // path whose only separator comes first goes straight to the plain file.
  if (path.size() >= 2 && last != std::string_view::npos && last > 0) {
    std::string_view const fileName = path.substr(last + 1);
    std::string_view const dirPart = path.substr(0, last);
    std::size_t const before = dirPart.find_last_of("/\\");
    std::string_view const parent =
        before == std::string_view::npos ? dirPart : dirPart.substr(before + 1);
    std::string archivePath;
    if (before != std::string_view::npos) {
      archivePath.assign(dirPart.substr(0, before));
      archivePath += '/';
    }
    archivePath.append(parent).append(".afl");
    bool const ready = !parent.empty() && !fileName.empty() &&
                       (archivePath == m_archivePath || OpenArchive(archivePath, parent));
    if (ready) {
      int const index = m_directory.Find(FoldedCentral(fileName));
      if (index >= 0) {
        StartMember(index);
        // Returns the member index; a plain open returns 0, and a failure returns -1.
        return index;
      }
    }
  }
  return OpenPlain(path, -1);
}

int FileLib::OpenPlain(std::string_view path, int blockSize) {
  // A value of -1 keeps the current block size, and any other value is clamped to the allowed
  // range.
  if (blockSize != -1)
    blockSize = std::clamp(blockSize, kMinPlainBlockSize, kDefaultPlainBlockSize);
  // Reopening the same plain file keeps its position and its buffered block.
  if (m_plain.IsOpen() && !m_inArchive && path == m_plainPath) {
    if (blockSize != -1 && blockSize != m_plainBlockSize) {
      m_plainBlockSize = blockSize;
      m_bufferBlock = -1;  // the buffered block was cut with the old size
      m_valid = 0;
    }
    return 0;
  }
  Close();
  // Read only: the reader never writes, and data on a read-only medium must open.
  platform::File file = platform::File::Open(path, platform::OpenMode::Read);
  if (!file.IsOpen()) return -1;
  std::int64_t const size = file.Size();
  if (size < 0) return -1;
  m_plain = std::move(file);
  m_plainPath.assign(path);
  m_size = size;
  if (blockSize != -1) m_plainBlockSize = blockSize;
  return 0;
}

bool FileLib::LoadBlock(std::int64_t index, std::size_t unit) {
  // The buffer is invalidated first, so a failed load leaves no stale block marked as current.
  m_bufferBlock = -1;
  m_valid = 0;
  ++m_blockLoads;
  if (!m_inArchive) {
    if (m_plain.Seek(index * static_cast<std::int64_t>(unit), platform::SeekFrom::Begin) < 0)
      return false;
    std::int64_t const n = m_plain.Read(std::span(m_readBuffer.get(), unit));
    if (n < 0) return false;
    // At the end of a plain file, m_valid may be less than unit.
    m_valid = static_cast<std::size_t>(n);
  } else {
    // Past the 30 blocks a directory entry can describe there is no block start to use.
    if (index >= static_cast<std::int64_t>(kMemberBlocks)) return false;
    std::uint64_t const start = m_blockStarts[static_cast<std::size_t>(index)];
    if (start > static_cast<std::uint64_t>(INT64_MAX) ||
        m_archive.Seek(static_cast<std::int64_t>(start), platform::SeekFrom::Begin) < 0)
      return false;
    if (!m_memberDecoder) m_memberDecoder = std::make_unique<BlockDecoder>();
    FileSource source(m_archive);
    // Each member block starts at a position taken from the directory, so any block is reached
    // without decoding the earlier ones.
    auto const n = m_memberDecoder->DecodeBlock(source, std::span(m_readBuffer.get(), unit));
    if (!n) return false;
    m_valid = *n;
  }
  m_bufferBlock = index;
  return true;
}

bool FileLib::Read(std::span<std::byte> destination, std::size_t & delivered) {
  delivered = 0;
  if (!IsOpen()) return false;
  if (!m_readBuffer) {
    // One buffer of kDataBlockUnit bytes serves both plain and member blocks.
    m_readBuffer.reset(new (std::nothrow) std::byte[kDataBlockUnit]);
    if (!m_readBuffer) {
      Warning("no read buffer", "FileLib:");
      return false;
    }
  }
  std::size_t const unit =
      m_inArchive ? kDataBlockUnit : static_cast<std::size_t>(m_plainBlockSize);
  while (delivered < destination.size() && m_position < m_size) {
    // Example: with unit 32768 and position 40000, the block is 1 and the offset is 7232.
    std::int64_t const index = m_position / static_cast<std::int64_t>(unit);
    if (index != m_bufferBlock && !LoadBlock(index, unit)) return false;
    std::size_t const offset =
        static_cast<std::size_t>(m_position - index * static_cast<std::int64_t>(unit));
    if (offset >= m_valid) {
      // A plain file that ends early has simply ended; a member block that holds fewer bytes
      // than the member size promises is corrupt. Either way copying would never progress.
      return !m_inArchive;
    }
    // The copy stops at the end of valid data, of the caller's buffer or of the file, whichever
    // comes first.
    std::size_t const n =
        std::min({m_valid - offset, destination.size() - delivered,
                  static_cast<std::size_t>(m_size - m_position)});
    std::memcpy(destination.data() + delivered, m_readBuffer.get() + offset, n);
    delivered += n;
    m_position += static_cast<std::int64_t>(n);
  }
  return true;
}

std::size_t FileLib::Read(void * destination, std::size_t length) {
  std::size_t delivered = 0;
  // A failure shows only as a count shorter than length.
  Read(std::span(static_cast<std::byte *>(destination), length), delivered);
  return delivered;
}

std::int64_t FileLib::Seek(std::int64_t value, SeekMode mode) {
  std::int64_t base = 0;
  switch (mode) {
    case SeekMode::Begin: base = 0; break;
    case SeekMode::Current: base = m_position; break;
    case SeekMode::End: base = m_size; break;
    default: return m_position;
  }
  std::int64_t target = 0;
  // A target outside 0 to size, or an overflowing sum, leaves the position unchanged. With size
  // 100, Seek(-10, End) gives 90, and Seek(5, End) stays where it was.
  if (__builtin_add_overflow(base, value, &target) || target < 0 || target > m_size)
    return m_position;
  m_position = target;
  return m_position;
}

bool FileLib::ReadCompressedBlock(std::span<std::byte> destination) {
  // This decoder is kept separate from m_memberDecoder because reading the record through Read may
  // decode member blocks in the middle of this decode.
  if (!m_recordDecoder) m_recordDecoder = std::make_unique<BlockDecoder>();
  if (!m_recordDecoder->EnsureInput()) {
    Warning("invalid compbuffer", "fReadCompressedBlock:");
    return false;
  }
  ReaderSource source(*this);
  std::size_t total = 0;
  for (std::size_t at = 0; at < destination.size(); at += kDataBlockUnit) {
    // Each block stays inside its own 32768-byte slot of the destination, so short blocks
    // early on can never push a later one past the end.
    auto const slot = destination.subspan(at, std::min(kDataBlockUnit, destination.size() - at));
    auto const n = m_recordDecoder->DecodeBlock(source, slot);
    if (!n) return false;
    total += *n;
  }
  // Example: for 70000 bytes, a second block holding only 30000 raw bytes makes the total 67232,
  // so the read fails.
  return total == destination.size();
}

}  // namespace core
