/*
 * Collects newline-terminated lines in a memory buffer and writes them to the log file in a single
 * append once the buffer passes its flush mark or a flush is forced.
 */
#include "gps/raw_data_log.hpp"

#include <cstring>

#include "platform/file.hpp"

namespace gps {

void RawDataLog::Append(std::string_view line, bool force) {
  std::size_t const sum = m_length + line.size() + 1;
  std::string_view heldBack = line;
  if (sum <= kBufferSize - 1) {
    std::memcpy(m_buffer.data() + m_length, line.data(), line.size());
    m_buffer[m_length + line.size()] = '\n';
    m_length = sum;
    heldBack = {};
  }
  // A line that did not fit always brings sum above 999, and so above kFlushAbove, so it never
  // waits and goes out in this flush.
  if (sum > kFlushAbove || force) Flush(heldBack);
}

void RawDataLog::Flush(std::string_view heldBack) {
  platform::File file = platform::File::Open(m_path, platform::OpenMode::Append);
  if (!file.IsOpen()) return;  // the buffer waits for the next try
  file.Write(Pending());
  if (!heldBack.empty()) {
    file.Write(heldBack);
    file.Write("\n");
  }
  file.Close();
  m_length = 0;
}

}  // namespace gps
