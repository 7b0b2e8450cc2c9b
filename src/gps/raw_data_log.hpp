#pragma once
// The raw-data log "GPSDATA.TXT" of the home directory: session markers, raw RMC sentences and
// event markers, gathered in a 1000-byte buffer and appended to the file when it is nearly
// full, so the file is opened about once per thousand bytes.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace gps {

class RawDataLog {
public:
  static constexpr std::size_t kBufferSize = 1000;  // one byte stays for the device's NUL
  static constexpr std::size_t kFlushAbove = 900;

  explicit RawDataLog(std::string devicePath) : m_path(std::move(devicePath)) {}

  // Adds `line` and "\n". A line that does not fit is held back and written right after the
  // buffer when it is flushed (lost when the file cannot be opened). `force` flushes whatever
  // the length.
  void Append(std::string_view line, bool force = false);
  std::string_view Pending() const { return {m_buffer.data(), m_length}; }
  std::string const & Path() const { return m_path; }

private:
  void Flush(std::string_view heldBack);

  std::string m_path;
  std::array<char, kBufferSize> m_buffer{};
  std::size_t m_length = 0;
};

}  // namespace gps
