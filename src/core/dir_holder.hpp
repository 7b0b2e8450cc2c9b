#pragma once
// CDirHolder: the result of a directory walk, used to find data files by extension. Entries
// hold offsets of the directory and file-name texts in one text pool (consecutive entries of
// one directory share its text) and the file size; both stores grow in steps.
//
// The walk visits the given directory and, pass by pass, every sub-directory below it. At most
// 256 directories wait for their pass at once: a sub-directory found while 256 are waiting is
// left out of the walk (still listed in directory mode), so a huge tree costs bounded memory.
// Directory paths longer than 259 characters are not entered either, which also ends a walk
// that a link back to an ancestor would otherwise make endless.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class CDirHolder {
public:
  enum class Mode { Files = 0, Directories = 1 };
  static constexpr std::size_t kMaxPending = 256;
  static constexpr std::size_t kMaxPathLength = 259;
  static constexpr std::size_t kEntryStep = 32;
  static constexpr std::size_t kTextStep = 1024;

  // Lists below `directory` (a device path): files whose name contains `extension`
  // (case-sensitive; every file when empty), or sub-directories. Adds to what is held;
  // returns the number of entries afterwards.
  std::size_t List(std::string_view directory, std::string_view extension, Mode mode = Mode::Files);

  std::size_t Count() const { return m_entries.size(); }
  double TotalSize() const { return m_totalSize; }
  double IteratedSize() const { return m_iteratedSize; }
  // Directory texts end with "/".
  void ResetIteration();
  bool Next(std::string & directory, std::string & name);
  // With no name buffer the directory and the name come back joined in `directory`.
  bool Get(std::size_t i, std::string * name, std::string & directory, std::uint64_t & size) const;

  void Clear();
  void Release();

private:
  struct Entry {
    std::uint32_t directory;  // offsets into m_text
    std::uint32_t name;
    std::uint32_t size;
  };
  bool Add(std::string_view directory, std::string_view name, std::uint64_t size);
  bool ReserveEntries(std::size_t needed);
  bool ReserveText(std::size_t needed);
  std::string_view TextAt(std::uint32_t offset) const;

  std::vector<Entry> m_entries;
  std::vector<char> m_text;
  std::uint32_t m_lastDirectory = UINT32_MAX;
  std::size_t m_iteration = 0;
  double m_iteratedSize = 0;
  double m_totalSize = 0;
};

}  // namespace core
