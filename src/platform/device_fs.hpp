#pragma once
// The handheld's file system, mapped onto a directory of the Linux machine (the device root).
//
// Device paths are the system's 8-bit (Windows-1250) text. "/" and "\" both separate. A path
// starting with a separator is absolute and resolves below the device root; any other path
// ("./x", "x") resolves against the process's working directory. Look-ups are
// case-insensitive like the device's (exact name first, then a case-folded match), and ".."
// never climbs above the root a path resolves against.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

struct DirEntry {
  std::string name;  // 8-bit device text
  bool isDirectory = false;
  std::uint64_t size = 0;
};

class DeviceFileSystem {
public:
  explicit DeviceFileSystem(fs::path root, fs::path workingDirectory = fs::current_path());

  fs::path const & Root() const { return m_root; }

  // The Linux path of an existing file or directory.
  std::optional<fs::path> FindExisting(std::string_view devicePath) const;
  // The Linux path at which a file of this device path is or would be created: existing
  // components are matched case-insensitively, missing ones keep the given spelling.
  std::optional<fs::path> PathForWrite(std::string_view devicePath) const;

  bool Exists(std::string_view devicePath) const { return FindExisting(devicePath).has_value(); }
  bool IsDirectory(std::string_view devicePath) const;
  // Creates the directory and its missing parents; true when it exists afterwards.
  bool CreateDirectories(std::string_view devicePath) const;
  bool Remove(std::string_view devicePath) const;
  bool Rename(std::string_view from, std::string_view to) const;

  // Entries of a directory sorted by name ("." and ".." left out); empty when it is missing.
  std::vector<DirEntry> List(std::string_view deviceDirectory) const;

  // Storage cards: directories directly in the root that are symbolic links to a directory or
  // the mount point of another file system, by name, at most `kMaxStorageCards`.
  static constexpr std::size_t kMaxStorageCards = 5;
  std::vector<std::string> StorageCards() const;

private:
  struct Split {
    fs::path base;
    std::vector<std::string> components;  // UTF-8, "." and ".." already applied
  };
  Split SplitPath(std::string_view devicePath) const;

  fs::path m_root;
  fs::path m_workingDirectory;
};

// The root used when neither QK7_DEVICE_ROOT nor --device-root names one:
// $XDG_DATA_HOME/quilmar-k7/device (~/.local/share/quilmar-k7/device).
fs::path DefaultDeviceRoot();
// QK7_DEVICE_ROOT when set, the default otherwise.
fs::path DeviceRootFromEnvironment();

// The process-wide device. Set once at start-up, before any other thread runs.
DeviceFileSystem & Device();
void SetDeviceRoot(fs::path root);

// Installs a device root for the life of this object (tests).
class ScopedDeviceRoot {
public:
  explicit ScopedDeviceRoot(fs::path root, fs::path workingDirectory = fs::current_path());
  ~ScopedDeviceRoot();
  ScopedDeviceRoot(ScopedDeviceRoot const &) = delete;
  ScopedDeviceRoot & operator=(ScopedDeviceRoot const &) = delete;

private:
  std::optional<DeviceFileSystem> m_previous;
};

// Case-insensitive comparison of two UTF-8 names as the device makes it.
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
