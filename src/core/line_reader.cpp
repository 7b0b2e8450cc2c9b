/*
 * Splits FileLib data into lines through a 4096-byte buffer; a short or failed read ends all
 * further filling.
 */
#include "core/line_reader.hpp"

namespace core {

bool LineReader::Fill() {
  if (m_eof) return false;
  std::size_t n = 0;
  if (!m_file.Read(std::as_writable_bytes(std::span(m_buffer)), n)) m_failed = true;
  if (n < m_buffer.size()) m_eof = true;
  m_begin = 0;
  m_end = n;
  return n > 0;
}

bool LineReader::Next(std::string_view & line) {
  std::size_t length = 0;
  bool any = false;
  for (;;) {
    if (m_begin == m_end && !Fill()) break;
    any = true;
    char const c = m_buffer[m_begin++];
    if (c == '\n') break;
    m_line[length++] = c;
    // A line cut at 1023 characters leaves its LF unread, so a line of exactly 1023 characters is
    // followed by an empty one.
    if (length == kMaxLine) break;
  }
  line = std::string_view(m_line.data(), length);
  return any;
}

}  // namespace core
