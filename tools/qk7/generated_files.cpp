/*
 * Decides for each generated file whether to write it or keep it, and reports the outcome.
 * NewestTime gives the timestamp of a file's sources, and NeedsWrite compares the target's own
 * modification time against it. Write creates the target's directory and then writes the file
 * atomically. Wrote, Kept and Removed each print one line on standard output. Fail and Warn flush
 * standard output before writing to standard error, so an error appears after the progress lines
 * already printed. The counters and the failure flag build up over the run for the caller to read
 * at the end.
 */
#include "tools/qk7/generated_files.hpp"

#include <cstring>
#include <iostream>

#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"

namespace qk7 {

namespace fs = std::filesystem;

// Any path whose time cannot be read makes the whole answer empty, not a newest time taken from
// the rest. An empty list also gives nothing.
std::optional<FileTime> NewestTime(std::span<fs::path const> hostPaths) {
  std::optional<FileTime> newest;
  for (fs::path const & path : hostPaths) {
    std::error_code ec;
    FileTime const time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    if (!newest || time > *newest) newest = time;
  }
  return newest;
}

std::optional<std::string> ReadHostFile(fs::path const & hostPath, std::size_t maxBytes) {
  platform::File file = platform::File::OpenHostPath(hostPath.string(), platform::OpenMode::Read);
  if (!file.IsOpen()) return std::nullopt;
  std::int64_t const size = file.Size();
  // A negative size, which means the size is unknown, is rejected in the same way as a file larger
  // than `maxBytes`.
  if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (file.Read(bytes.data(), bytes.size()) != size) return std::nullopt;
  return bytes;
}

bool GeneratedFiles::NeedsWrite(std::string_view devicePath, FileTime sources) const {
  auto const found = platform::Device().FindExisting(devicePath);
  // Forced, missing and present-but-unreadable targets all lead to a write.
  if (m_force || !found) return true;
  std::error_code ec;
  if (!fs::is_regular_file(*found, ec)) return true;
  FileTime const written = fs::last_write_time(*found, ec);
  // An error from is_regular_file or last_write_time also means a write. Equal times mean the file
  // is kept, because only a strictly older target is rewritten.
  return ec || written < sources;
}

bool GeneratedFiles::Write(std::string_view devicePath, std::span<std::byte const> data) {
  // The directory keeps its trailing separator. With no separator, find_last_of gives npos, and
  // npos + 1 wraps to 0, so `dir` is empty.
  std::string_view const dir = devicePath.substr(0, devicePath.find_last_of("/\\") + 1);
  int const rc = platform::Device().CreateDirectories(dir)
                     ? platform::WriteFileAtomically(devicePath, data)
                     : -1;
  // A failed directory creation gives -1. A positive rc is taken as an errno and its text is
  // appended. Other failures carry no reason.
  if (rc != 0) {
    Fail("cannot write " + platform::ToUtf8(devicePath) +
         (rc > 0 ? std::string(": ") + std::strerror(rc) : std::string()));
    return false;
  }
  Wrote(devicePath);
  return true;
}

void GeneratedFiles::Wrote(std::string_view devicePath) {
  ++m_written;
  std::cout << "wrote " << platform::ToUtf8(devicePath) << "\n";
}

void GeneratedFiles::Kept(std::string_view devicePath) {
  ++m_kept;
  std::cout << "kept " << platform::ToUtf8(devicePath) << "\n";
}

// Unlike Wrote and Kept, this changes no counter.
void GeneratedFiles::Removed(std::string_view devicePath, std::string_view why) {
  std::cout << "removed " << platform::ToUtf8(devicePath) << " (" << why << ")\n";
}

void GeneratedFiles::Fail(std::string_view message) {
  m_failed = true;
  std::cout.flush();
  std::cerr << "qk7 prepare: " << message << "\n";
}

void GeneratedFiles::Warn(std::string_view message) {
  std::cout.flush();
  std::cerr << "qk7 prepare: " << message << "\n";
}

}  // namespace qk7
