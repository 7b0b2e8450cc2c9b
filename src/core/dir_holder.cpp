/*
 * Walks a device directory tree breadth first and keeps what it finds in two compact stores:
 * fixed-size entries, and a pool of NUL-terminated texts that the entries point into. List queues
 * sub-directories and calls Add for each match, and Add reserves room in both stores before
 * changing either. Next walks the entries with a cursor that ResetIteration rewinds, while Get
 * reads any entry by index. Clear and Release empty the stores, and Release also returns their
 * memory.
 */
#include "core/dir_holder.hpp"

#include <algorithm>
#include <deque>
#include <new>

#include "core/message.hpp"
#include "platform/device_fs.hpp"

namespace core {
namespace {

constexpr char const * kCaption = "CDirHolder::CheckMem()";

// The capacity after growing `capacity` to hold `needed` in steps of `step`.
std::size_t Grown(std::size_t capacity, std::size_t needed, std::size_t step) {
  // Example with step 32: an empty store needing 1 gets 32, capacity 32 needing 40 gets 64, and
  // capacity 32 needing 100 gets 100.
  if (capacity == 0) return std::max(needed, step);
  if (needed < capacity) return capacity;
  return needed > capacity + step ? needed : capacity + step;
}

std::string WithSeparator(std::string_view directory) {
  std::string d(directory);
  // Every directory text ends with a separator, so appending a file name yields a path.
  if (d.empty() || (d.back() != '/' && d.back() != '\\')) d += '/';
  return d;
}

}  // namespace

bool CDirHolder::ReserveEntries(std::size_t needed) {
  std::size_t const want = Grown(m_entries.capacity(), needed, kEntryStep);
  try {
    m_entries.reserve(want);
  } catch (std::exception const &) {
    Warning("DIRLIST allocation", kCaption);
    return false;
  }
  return true;
}

bool CDirHolder::ReserveText(std::size_t needed) {
  // Text offsets are 32-bit, so a pool larger than UINT32_MAX could not be addressed.
  if (needed > UINT32_MAX) {
    Warning("ATTRIB allocation", kCaption);
    return false;
  }
  std::size_t const want = Grown(m_text.capacity(), needed, kTextStep);
  try {
    m_text.reserve(want);
  } catch (std::exception const &) {
    Warning("ATTRIB allocation", kCaption);
    return false;
  }
  return true;
}

bool CDirHolder::Add(std::string_view directory, std::string_view name, std::uint64_t size) {
  // Consecutive files of one directory reuse its text, while a directory met again after another
  // one is stored again.
  bool const shareDirectory =
      m_lastDirectory != UINT32_MAX && TextAt(m_lastDirectory) == directory;
  std::size_t const textNeeded =
      m_text.size() + name.size() + 1 + (shareDirectory ? 0 : directory.size() + 1);
  // Both reservations come first, so a failure leaves entries and text untouched.
  if (!ReserveEntries(m_entries.size() + 1) || !ReserveText(textNeeded)) return false;
  if (!shareDirectory) {
    m_lastDirectory = static_cast<std::uint32_t>(m_text.size());
    m_text.insert(m_text.end(), directory.begin(), directory.end());
    m_text.push_back('\0');
  }
  auto const nameOffset = static_cast<std::uint32_t>(m_text.size());
  m_text.insert(m_text.end(), name.begin(), name.end());
  m_text.push_back('\0');
  // Sizes above UINT32_MAX are clamped, and the total adds the clamped value.
  auto const size32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
  m_entries.push_back(Entry{m_lastDirectory, nameOffset, size32});
  m_totalSize += size32;
  return true;
}

std::size_t CDirHolder::List(std::string_view directory, std::string_view extension, Mode mode) {
  std::deque<std::string> pending;
  pending.push_back(WithSeparator(directory));
  while (!pending.empty()) {
    // Taking directories from the front makes the walk visit a whole level before the next one.
    std::string const dir = std::move(pending.front());
    pending.pop_front();
    for (platform::DirEntry const & e : platform::Device().List(dir)) {
      if (e.name == "." || e.name == "..") continue;
      if (e.isDirectory) {
        std::string sub = dir + e.name + "/";
        // A sub-directory skipped here is not walked, but in directory mode it is still added just
        // below.
        if (pending.size() < kMaxPending && sub.size() <= kMaxPathLength)
          pending.push_back(std::move(sub));
        if (mode == Mode::Directories) Add(dir, e.name, 0);
      } else if (mode == Mode::Files &&
                 (extension.empty() || e.name.find(extension) != std::string::npos)) {
        Add(dir, e.name, e.size);
      }
    }
  }
  return m_entries.size();
}

std::string_view CDirHolder::TextAt(std::uint32_t offset) const {
  // Reads up to the NUL that Add appends after every text.
  return std::string_view(m_text.data() + offset);
}

void CDirHolder::ResetIteration() {
  m_iteration = 0;
  m_iteratedSize = 0;
}

bool CDirHolder::Next(std::string & directory, std::string & name) {
  if (m_iteration >= m_entries.size()) return false;
  Entry const & e = m_entries[m_iteration++];
  directory.assign(TextAt(e.directory));
  name.assign(TextAt(e.name));
  // IteratedSize grows only through Next, so it shows how much of TotalSize has been visited.
  m_iteratedSize += e.size;
  return true;
}

bool CDirHolder::Get(std::size_t i, std::string * name, std::string & directory,
                     std::uint64_t & size) const {
  if (i >= m_entries.size()) return false;
  Entry const & e = m_entries[i];
  directory.assign(TextAt(e.directory));
  if (name != nullptr)
    name->assign(TextAt(e.name));
  else
    directory.append(TextAt(e.name));
  size = e.size;
  return true;
}

void CDirHolder::Clear() {
  m_entries.clear();
  m_text.clear();
  // UINT32_MAX marks that there is no last directory, so the next Add stores its directory text
  // anew.
  m_lastDirectory = UINT32_MAX;
  m_totalSize = 0;
  ResetIteration();
}

void CDirHolder::Release() {
  Clear();
  m_entries.shrink_to_fit();
  m_text.shrink_to_fit();
}

}  // namespace core
