#pragma once
// A checked little-endian cursor over untrusted bytes: after the first impossible read it returns
// zeros and stays failed, so decoders test Ok() at record boundaries.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace mapdb::detail {

static_assert(std::endian::native == std::endian::little, "the map format is little-endian");

class ByteReader {
public:
  ByteReader() = default;
  explicit ByteReader(std::span<std::byte const> data, std::size_t pos = 0) : m_data(data) {
    if (pos <= data.size()) m_pos = pos; else m_ok = false;
  }

  std::uint8_t U8() { return Read<std::uint8_t>(); }
  std::int8_t I8() { return static_cast<std::int8_t>(Read<std::uint8_t>()); }
  std::uint16_t U16() { return Read<std::uint16_t>(); }
  std::int16_t I16() { return static_cast<std::int16_t>(Read<std::uint16_t>()); }
  std::uint32_t U32() { return Read<std::uint32_t>(); }
  std::int32_t I32() { return static_cast<std::int32_t>(Read<std::uint32_t>()); }

  // `count` bytes as text, or an empty view (and failure) when fewer remain.
  std::string_view Text(std::size_t count) {
    if (!Need(count)) return {};
    std::string_view const t(reinterpret_cast<char const *>(m_data.data() + m_pos), count);
    m_pos += count;
    return t;
  }
  bool Skip(std::size_t count) {
    if (!Need(count)) return false;
    m_pos += count;
    return true;
  }

  bool Ok() const { return m_ok; }
  bool AtEnd() const { return m_pos >= m_data.size(); }
  std::size_t Offset() const { return m_pos; }
  std::size_t Remaining() const { return m_data.size() - m_pos; }

private:
  template <class T> T Read() {
    if (!Need(sizeof(T))) return 0;
    T v;
    std::memcpy(&v, m_data.data() + m_pos, sizeof v);
    m_pos += sizeof v;
    return v;
  }
  bool Need(std::size_t count) {
    if (m_ok && count <= m_data.size() - m_pos) return true;
    m_ok = false;
    return false;
  }

  std::span<std::byte const> m_data;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

// Little-endian loads from a buffer the caller has already bounds-checked.
inline std::uint16_t LoadU16(std::byte const * p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::uint32_t LoadU32(std::byte const * p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreU16(std::byte * p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void StoreU32(std::byte * p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace mapdb::detail
