/*
 * Keeps fixed-size records in one reserved address range that Append commits in growth steps, so
 * records never move; Release, also run by Init and the destructor, first reports and clears a
 * dictionary still attached.
 */
#include "core/record_array.hpp"

#include <algorithm>
#include <cstring>

#include "core/message.hpp"
#include "core/string_dictionary.hpp"

namespace core {

void RecordArray::DetachDictionary() {
  if (m_dictionary == nullptr) return;
  Warning("API error: STR inicializ\xE1l\xE1ssal foglalkozni kell");
  m_dictionary->Clear();
  m_dictionary = nullptr;
}

std::size_t RecordArray::Init(std::size_t maxCount, std::size_t recordSize, bool zeroFill) {
  Release();
  if (maxCount == 0 || recordSize == 0) return 0;
  // One growth step is a page of records: 4096 / 100 = 40 for 100-byte records, 0 for records over
  // 4096 bytes.
  std::size_t const growth = 4096 / recordSize;
  if (maxCount > SIZE_MAX / recordSize - growth) return 0;
  if (!m_memory.Reserve(recordSize * (maxCount + growth))) return 0;
  m_maxCount = maxCount;
  m_recordSize = recordSize;
  m_growth = growth;
  m_zeroFill = zeroFill;
  return recordSize * maxCount;
}

void * RecordArray::Append(std::size_t n, void const * source) {
  if (m_memory.Data() == nullptr || n > m_maxCount || m_count + n >= m_maxCount) return nullptr;
  if (m_count + n > m_committedRecords) {
    // Commits at least the records needed, usually one growth step more, but never past the
    // reservation: with growth 40 and nothing committed, appending one record commits 40.
    std::size_t const want = std::max(
        m_count + n, std::min(m_committedRecords + std::max(m_growth, n), m_maxCount + m_growth));
    if (!m_memory.Commit(want * m_recordSize)) return nullptr;
    m_committedRecords = want;
  }
  std::byte * first = m_memory.Data() + m_count * m_recordSize;
  if (source != nullptr)
    std::memcpy(first, source, n * m_recordSize);
  else if (m_zeroFill)
    std::memset(first, 0, n * m_recordSize);
  m_count += n;
  return first;
}

void * RecordArray::Get(std::size_t i) const {
  if (i >= m_count) return nullptr;
  return m_memory.Data() + i * m_recordSize;
}

void RecordArray::Release() {
  DetachDictionary();
  m_memory.Release();
  m_maxCount = 0;
  m_recordSize = 0;
  m_growth = 0;
  m_count = 0;
  m_committedRecords = 0;
}

}  // namespace core
