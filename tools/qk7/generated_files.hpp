#pragma once
// The generated files of a home directory (qk7 prepare): a file is written when it is missing
// or older than what it is made from, and kept otherwise, so a file the user edited after it was
// generated stays the user's. Every write goes through a temporary name and a rename. One line
// per file on standard output ("wrote PATH", "kept PATH"), errors on standard error.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qk7 {

using FileTime = std::filesystem::file_time_type;

// The newest modification time of the Linux files `hostPaths`; nothing when one cannot be read.
std::optional<FileTime> NewestTime(std::span<std::filesystem::path const> hostPaths);

// At most `maxBytes` of a Linux file; nothing when it is missing, unreadable or larger.
std::optional<std::string> ReadHostFile(std::filesystem::path const & hostPath,
                                        std::size_t maxBytes);

class GeneratedFiles {
 public:
  // `force` rewrites every generated file, however new.
  explicit GeneratedFiles(bool force) : m_force(force) {}

  // True when the file at `devicePath` is to be written: forced, missing, not a plain file, or
  // last modified before `sources`.
  bool NeedsWrite(std::string_view devicePath, FileTime sources) const;
  // Writes `data` to `devicePath` (creating its directory); false, reported, when it fails.
  bool Write(std::string_view devicePath, std::span<std::byte const> data);
  // Writes the file with make()'s bytes when it needs writing, else reports it kept. `make`
  // returns nothing when it failed (and reported why).
  template <class Make>
  bool Generate(std::string_view devicePath, FileTime sources, Make && make) {
    if (!NeedsWrite(devicePath, sources)) {
      Kept(devicePath);
      return true;
    }
    std::optional<std::vector<std::byte>> const data = make();
    if (!data) {
      m_failed = true;
      return false;
    }
    return Write(devicePath, *data);
  }

  void Wrote(std::string_view devicePath);
  void Kept(std::string_view devicePath);
  void Removed(std::string_view devicePath, std::string_view why);
  // An error: reported, and the run ends with a failure status.
  void Fail(std::string_view message);
  // A warning: reported, the run still succeeds.
  void Warn(std::string_view message);

  bool Force() const { return m_force; }
  bool Failed() const { return m_failed; }
  int WrittenCount() const { return m_written; }
  int KeptCount() const { return m_kept; }

 private:
  bool m_force;
  bool m_failed = false;
  int m_written = 0;
  int m_kept = 0;
};

}  // namespace qk7
