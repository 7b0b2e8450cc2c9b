#pragma once
// Line-by-line reading of a text file opened in a FileLib: lines end at LF (the LF is not part
// of the line) and are at most 1023 characters; a longer line comes back in pieces.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/file_lib.hpp"

namespace core {

class LineReader {
public:
  static constexpr std::size_t kMaxLine = 1023;

  explicit LineReader(FileLib & file) : m_file(file) {}
  // The next line (valid until the next call); false at the end of the file. A read that
  // failed ends the file early: Failed() tells.
  bool Next(std::string_view & line);
  bool Failed() const { return m_failed; }

private:
  bool Fill();

  FileLib & m_file;
  std::array<char, 4096> m_buffer{};
  std::array<char, kMaxLine> m_line{};
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  bool m_failed = false;
};

}  // namespace core
