#pragma once
// A zero-terminated text in a fixed buffer, so decoded records never allocate.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace mapdb {

template <std::size_t N> class FixedText {
public:
  void Clear() {
    m_size = 0;
    m_data[0] = '\0';
  }
  // Appends what fits; the rest is cut.
  void Append(std::string_view text) {
    std::size_t const n = std::min(text.size(), N - 1 - m_size);
    std::copy_n(text.data(), n, m_data.data() + m_size);
    m_size += n;
    m_data[m_size] = '\0';
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void Assign(std::string_view text) {
    Clear();
    Append(text);
  }
  std::string_view View() const { return {m_data.data(), m_size}; }
  bool Empty() const { return m_size == 0; }
  char const * CStr() const { return m_data.data(); }

private:
  std::array<char, N> m_data{};
  std::size_t m_size = 0;
};

}  // namespace mapdb
