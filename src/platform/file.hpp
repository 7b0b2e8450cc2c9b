#pragma once
// Files of the device: an owning descriptor with the dispositions the system uses, whole-file
// helpers, and the atomic replace that every writer of user data goes through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class OpenMode {
  Read,            // existing file, read only
  ReadWrite,       // existing file, read and write
  CreateAlways,    // create or truncate, read and write
  OpenAlways,      // open or create, read and write
  Append,          // open or create, every write at the end
};

enum class SeekFrom { Begin, Current, End };

class File {
public:
  File() = default;
  // Opens a device path. On failure the file is closed and `error` (errno) is set.
  static File Open(std::string_view devicePath, OpenMode mode, int * error = nullptr);
  // Opens a Linux path directly (paths the user named on a command line).
  static File OpenHostPath(std::string const & hostPath, OpenMode mode, int * error = nullptr);

  File(File && other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  File & operator=(File && other) noexcept;
  File(File const &) = delete;
  File & operator=(File const &) = delete;
  ~File();

  bool IsOpen() const { return m_fd >= 0; }
  // Bytes read (fewer at the end of the file), or -1 on error.
  std::int64_t Read(std::span<std::byte> buffer);
  std::int64_t Read(void * data, std::size_t size) {
    return Read(std::span(static_cast<std::byte *>(data), size));
  }
  // True when every byte was written.
  bool Write(std::span<std::byte const> data);
  bool Write(std::string_view text) { return Write(std::as_bytes(std::span(text))); }
  // New position, or -1.
  std::int64_t Seek(std::int64_t offset, SeekFrom from);
  std::int64_t Size() const;
  bool Sync();
  // Closes and reports whether the close succeeded.
  bool Close();

private:
  explicit File(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// Reads a whole file of at most `maxBytes` bytes; nothing when it is missing, unreadable or
// larger.
std::optional<std::string> ReadWholeFile(std::string_view devicePath,
                                         std::size_t maxBytes = std::size_t{1} << 30);

// Writes `data` under a temporary name beside the target, flushes it to the disk and renames
// it over the target, so a crash leaves either the old or the new file. Returns 0 or errno.
int WriteFileAtomically(std::string_view devicePath, std::span<std::byte const> data);
int WriteHostFileAtomically(std::string const & hostPath, std::span<std::byte const> data);
inline int WriteFileAtomically(std::string_view devicePath, std::string_view text) {
  return WriteFileAtomically(devicePath, std::as_bytes(std::span(text)));
}

// Appends one line, ended with CR LF, to a log file at the device root ("\QM_ERROR.TXT",
// "\GPSLOG.TXT", "\REGLOG.TXT"), creating it when missing. A failure drops the line.
void AppendRootLog(std::string_view fileName, std::string_view line);

}  // namespace platform
