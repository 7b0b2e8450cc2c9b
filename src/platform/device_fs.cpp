/*
 * Resolves handheld paths onto a Linux directory tree. SplitPath picks the root or the working
 * directory as base and normalises the components into UTF-8. FindExisting or PathForWrite then
 * matches each component against the directory, by exact name first and by case folding otherwise,
 * and the other operations resolve through these two. One DeviceFileSystem lives in a process-wide
 * slot: Device builds it from the environment on first use, and SetDeviceRoot and ScopedDeviceRoot
 * replace it, calling ResetRegistry after each swap.
 */
#include "platform/device_fs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/codepage.hpp"
#include "platform/registry.hpp"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Lower case for the letters a device name may hold: Latin, Cyrillic, Greek.
char16_t LowerChar(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // In U+0100 to U+017F most capitals are even, with the small letter next. In these two ranges
    // capitals are odd, so there only odd values move up by one.
    bool const oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddLower) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0 && c != 0x138) ? c + 1 : c;
  }
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // U+0410 to U+042F move to U+0430 to U+044F, and U+0400 to U+040F move to U+0450 to U+045F.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  return c;
}

std::u16string Folded(std::string_view utf8) {
  // Malformed UTF-8 becomes U+FFFD before folding, so names that differ only in malformed bytes
  // compare equal.
  std::u16string s = Utf8ToUtf16(utf8);
  for (char16_t & c : s) c = LowerChar(c);
  return s;
}

// The entry of `dir` named `name`, exactly or else ignoring case.
std::optional<std::string> MatchEntry(fs::path const & dir, std::string const & name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link with the exact name still matches.
  if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
  std::u16string const wanted = Folded(name);
  std::optional<std::string> best;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Among several case-folded matches, the smallest name by bytes wins whatever the listing
    // order. A listing error ends the scan with what was found so far.
    if (Folded(entry) == wanted && (!best || entry < *best)) best = std::move(entry);
  }
  return best;
}

std::unique_ptr<DeviceFileSystem> & DeviceSlot() {
  static std::unique_ptr<DeviceFileSystem> device;
  return device;
}

}  // namespace

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  return Folded(a) == Folded(b);
}

DeviceFileSystem::DeviceFileSystem(fs::path root, fs::path workingDirectory)
    : m_root(std::move(root)), m_workingDirectory(std::move(workingDirectory)) {}

DeviceFileSystem::Split DeviceFileSystem::SplitPath(std::string_view devicePath) const {
  Split split;
  split.base = !devicePath.empty() && IsSeparator(devicePath.front()) ? m_root : m_workingDirectory;
  std::size_t pos = 0;
  // The <= reads the part after the last separator. An empty path gives one empty part and no
  // components, and "/a/./b/../c" gives base root with components a and c.
  while (pos <= devicePath.size()) {
    std::size_t end = pos;
    while (end < devicePath.size() && !IsSeparator(devicePath[end])) ++end;
    std::string_view const part = devicePath.substr(pos, end - pos);
    if (part == "..") {
      if (!split.components.empty()) split.components.pop_back();  // never above the base
    } else if (!part.empty() && part != ".") {
      split.components.push_back(ToUtf8(part));
    }
    pos = end + 1;
  }
  return split;
}

std::optional<fs::path> DeviceFileSystem::FindExisting(std::string_view devicePath) const {
  Split const split = SplitPath(devicePath);
  fs::path path = split.base;
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  for (std::string const & component : split.components) {
    auto const match = MatchEntry(path, component);
    if (!match) return std::nullopt;
    path /= *match;
  }
  // fs::exists follows links, so a final dangling link accepted by MatchEntry is reported missing.
  if (!fs::exists(path, ec)) return std::nullopt;
  return path;
}

std::optional<fs::path> DeviceFileSystem::PathForWrite(std::string_view devicePath) const {
  Split const split = SplitPath(devicePath);
  // A path naming only the base, such as "/" or "", yields nullopt.
  if (split.components.empty()) return std::nullopt;
  fs::path path = split.base;
  bool matching = true;
  for (std::string const & component : split.components) {
    std::optional<std::string> match;
    if (matching) match = MatchEntry(path, component);
    // Once a component has no match, nothing below it can exist, so the later components skip the
    // look-up and keep their spelling. With "docs" present, "/Docs/New/a.txt" maps to
    // root/docs/New/a.txt.
    matching = match.has_value();
    path /= match ? *match : component;
  }
  return path;
}

bool DeviceFileSystem::IsDirectory(std::string_view devicePath) const {
  auto const path = FindExisting(devicePath);
  std::error_code ec;
  return path && fs::is_directory(*path, ec);
}

bool DeviceFileSystem::CreateDirectories(std::string_view devicePath) const {
  auto const path = PathForWrite(devicePath);
  if (!path) return false;
  std::error_code ec;
  fs::create_directories(*path, ec);
  // Uses is_directory because create_directories returns false when the directory already existed.
  return fs::is_directory(*path, ec);
}

bool DeviceFileSystem::Remove(std::string_view devicePath) const {
  auto const path = FindExisting(devicePath);
  std::error_code ec;
  // fs::remove deletes only a file or an empty directory, so a non-empty directory gives false.
  return path && fs::remove(*path, ec);
}

bool DeviceFileSystem::Rename(std::string_view from, std::string_view to) const {
  auto const source = FindExisting(from);
  // The target is matched case-insensitively, so renaming to "B.TXT" replaces an existing "b.txt"
  // instead of adding a second entry.
  auto const target = PathForWrite(to);
  if (!source || !target) return false;
  std::error_code ec;
  fs::rename(*source, *target, ec);
  return !ec;
}

std::vector<DirEntry> DeviceFileSystem::List(std::string_view deviceDirectory) const {
  std::vector<DirEntry> entries;
  auto const dir = FindExisting(deviceDirectory);
  if (!dir) return entries;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    DirEntry entry;
    // Converts to Windows-1250 with '.' for missing characters, so distinct Linux names can list
    // identically. Sorting then uses these converted bytes.
    entry.name = FromUtf8(it->path().filename().string());
    std::error_code statError;
    entry.isDirectory = it->is_directory(statError);
    if (!entry.isDirectory) {
      auto const size = it->file_size(statError);
      entry.size = statError ? 0 : size;
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](DirEntry const & a, DirEntry const & b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> DeviceFileSystem::StorageCards() const {
  std::vector<std::string> cards;
  struct stat rootStat {};
  if (stat(m_root.c_str(), &rootStat) != 0) return cards;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path const & path = it->path();
    struct stat target {};
    struct stat link {};
    // stat follows links, so a link to a directory passes here, and lstat then tells whether it is
    // a link.
    if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) continue;
    if (lstat(path.c_str(), &link) != 0) continue;
    bool const isLink = S_ISLNK(link.st_mode);
    bool const isMountPoint = target.st_dev != rootStat.st_dev;
    if (isLink || isMountPoint) names.push_back(path.filename().string());
  }
  std::sort(names.begin(), names.end());
  for (std::string const & name : names) {
    // The cap applies after sorting, so the first kMaxStorageCards names in UTF-8 byte order are
    // kept.
    if (cards.size() == kMaxStorageCards) break;
    cards.push_back(FromUtf8(name));
  }
  return cards;
}

fs::path DefaultDeviceRoot() {
  // XDG_DATA_HOME is used only when absolute; otherwise HOME is used, or /tmp when HOME is unset
  // or empty.
  if (char const * xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
    return fs::path(xdg) / "quilmar-k7" / "device";
  char const * home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local" / "share" /
         "quilmar-k7" / "device";
}

fs::path DeviceRootFromEnvironment() {
  if (char const * root = std::getenv("QK7_DEVICE_ROOT"); root != nullptr && *root != '\0')
    return fs::path(root);
  return DefaultDeviceRoot();
}

DeviceFileSystem & Device() {
  auto & slot = DeviceSlot();
  if (!slot) slot = std::make_unique<DeviceFileSystem>(DeviceRootFromEnvironment());
  return *slot;
}

void SetDeviceRoot(fs::path root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  // Replacing the slot destroys the old device, so any reference earlier returned by Device() no
  // longer refers to a live object.
  DeviceSlot() = std::make_unique<DeviceFileSystem>(std::move(root));
  ResetRegistry();
}

ScopedDeviceRoot::ScopedDeviceRoot(fs::path root, fs::path workingDirectory) {
  auto & slot = DeviceSlot();
  if (slot) m_previous.emplace(*slot);
  slot = std::make_unique<DeviceFileSystem>(std::move(root), std::move(workingDirectory));
  ResetRegistry();
}

ScopedDeviceRoot::~ScopedDeviceRoot() {
  auto & slot = DeviceSlot();
  // Rebuilds from the copy kept by value. With no previous device, the slot is emptied and the
  // next Device() call builds one from the environment.
  if (m_previous)
    slot = std::make_unique<DeviceFileSystem>(*m_previous);
  else
    slot.reset();
  ResetRegistry();
}

}  // namespace platform
