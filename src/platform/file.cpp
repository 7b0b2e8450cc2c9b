/*
 * Wraps a POSIX descriptor in a move-only File that turns the device's open modes into open(2)
 * flags, retries reads and writes interrupted by signals, and closes on destruction. Device paths
 * are resolved to host paths through Device() before opening. Modes that can create use
 * PathForWrite and the others use FindExisting, and every open then goes through OpenHostPath.
 * Whole-file reads, atomic replacement through a uniquely named temporary file beside the target,
 * and line appends to root log files are built on that class.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/device_fs.hpp"

namespace platform {
namespace {

// Maps each mode to its open flags. The trailing return covers a value outside the enumeration.
int Flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::ReadWrite: return O_RDWR;
    case OpenMode::CreateAlways: return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::OpenAlways: return O_RDWR | O_CREAT;
    case OpenMode::Append: return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// CreateAlways, OpenAlways and Append can create the file, so Open asks for a writable path for
// them instead of an existing one.
bool Creates(OpenMode mode) { return mode != OpenMode::Read && mode != OpenMode::ReadWrite; }

// Shared by all threads, so two atomic writes to the same target from one process still get
// different temporary names.
std::atomic<unsigned> g_tempCounter{0};

}  // namespace

File File::OpenHostPath(std::string const & hostPath, OpenMode mode, int * error) {
  // O_CLOEXEC keeps the descriptor out of programs started later. The 0644 permission applies only
  // when the flags include O_CREAT.
  int const fd = ::open(hostPath.c_str(), Flags(mode) | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return File();
  }
  struct stat st {};
  // Opening a directory read-only succeeds, so this check turns that case into EISDIR instead of
  // returning a File whose reads would fail. A failing fstat is not treated as an error.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (error != nullptr) *error = EISDIR;
    return File();
  }
  if (error != nullptr) *error = 0;
  return File(fd);
}

File File::Open(std::string_view devicePath, OpenMode mode, int * error) {
  auto const path = Creates(mode) ? Device().PathForWrite(devicePath)
                                  : Device().FindExisting(devicePath);
  // A path that Device() cannot resolve is reported as ENOENT, even for modes that create.
  if (!path) {
    if (error != nullptr) *error = ENOENT;
    return File();
  }
  return OpenHostPath(path->string(), mode, error);
}

File & File::operator=(File && other) noexcept {
  if (this != &other) {
    // Closing first releases this object's own descriptor. The self check stops a self-move from
    // closing the descriptor it is about to keep.
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

File::~File() { Close(); }

std::int64_t File::Read(std::span<std::byte> buffer) {
  if (m_fd < 0) return -1;
  std::size_t done = 0;
  // Loops until the buffer is full or end of file is reached, so a short count means end of file.
  // EINTR is retried.
  while (done < buffer.size()) {
    ssize_t const n = ::read(m_fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool File::Write(std::span<std::byte const> data) {
  if (m_fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t const n = ::write(m_fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t File::Seek(std::int64_t offset, SeekFrom from) {
  if (m_fd < 0) return -1;
  int const whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR
                                                                                     : SEEK_END;
  return ::lseek(m_fd, offset, whence);
}

std::int64_t File::Size() const {
  struct stat st {};
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

bool File::Sync() { return m_fd >= 0 && ::fsync(m_fd) == 0; }

bool File::Close() {
  if (m_fd < 0) return true;
  int const rc = ::close(m_fd);
  // The descriptor is dropped even when close fails, so a second Close returns true without
  // calling close again.
  m_fd = -1;
  return rc == 0;
}

std::optional<std::string> ReadWholeFile(std::string_view devicePath, std::size_t maxBytes) {
  File file = File::Open(devicePath, OpenMode::Read);
  if (!file.IsOpen()) return std::nullopt;
  std::int64_t const size = file.Size();
  // Checked before any allocation. For example, a 2 GiB file with the default 1 GiB limit returns
  // nothing.
  if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  std::int64_t const n = file.Read(data.data(), data.size());
  if (n < 0) return std::nullopt;
  // Trims the buffer to what was actually read, in case the file shrank between Size and Read.
  data.resize(static_cast<std::size_t>(n));
  return data;
}

int WriteHostFileAtomically(std::string const & hostPath, std::span<std::byte const> data) {
  // For example, target "foo", process 42 and counter 3 give "foo.tmp-42-3". The temporary file
  // sits in the same directory, so the rename stays on one filesystem.
  std::string const temp = hostPath + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(g_tempCounter.fetch_add(1));
  int error = 0;
  File file = File::OpenHostPath(temp, OpenMode::CreateAlways, &error);
  if (!file.IsOpen()) return error;
  bool ok = file.Write(data) && file.Sync();
  // Close runs even after a failed write so the descriptor is always released. Its own failure
  // also counts, because a late write error can show up at close.
  ok = file.Close() && ok;
  if (!ok || ::rename(temp.c_str(), hostPath.c_str()) != 0) {
    // Takes errno from the step that failed, or returns EIO when errno is zero.
    error = errno != 0 ? errno : EIO;
    ::unlink(temp.c_str());
    return error;
  }
  return 0;
}

int WriteFileAtomically(std::string_view devicePath, std::span<std::byte const> data) {
  auto const path = Device().PathForWrite(devicePath);
  if (!path) return ENOENT;
  return WriteHostFileAtomically(path->string(), data);
}

void AppendRootLog(std::string_view fileName, std::string_view line) {
  static std::mutex mutex;  // the reader thread and the interface thread both log
  std::lock_guard lock(mutex);
  // Leading slashes and backslashes are stripped, so the path is always one backslash followed by
  // the name. For example, "/GPSLOG.TXT" becomes "\GPSLOG.TXT".
  std::string path = "\\";
  while (!fileName.empty() && (fileName.front() == '\\' || fileName.front() == '/'))
    fileName.remove_prefix(1);
  path += fileName;
  // The file is opened and closed for each line, so nothing stays open between calls.
  File file = File::Open(path, OpenMode::Append);
  if (!file.IsOpen()) return;
  std::string text(line);
  text += "\r\n";
  file.Write(text);
}

}  // namespace platform
