#pragma once
// RecordArray: a growable array of fixed-size records that never moves. Address space for the
// maximum is reserved at initialisation and committed in steps as records are appended, so the
// address of a record stays valid until the array is released.

#include <cstddef>

#include "platform/address_space.hpp"

namespace core {

class StringDictionary;

class RecordArray {
public:
  RecordArray() = default;
  ~RecordArray() { Release(); }
  RecordArray(RecordArray const &) = delete;
  RecordArray & operator=(RecordArray const &) = delete;

  // Reserves room for `maxCount` records of `recordSize` bytes plus one growth step
  // (4096 / recordSize records); nothing is committed. Returns recordSize × maxCount, 0 when
  // the reservation fails or a size is 0.
  std::size_t Init(std::size_t maxCount, std::size_t recordSize, bool zeroFill = false);

  // Appends `n` records, copied from `source` when given (zero-filled when the array was
  // initialised so and no source is given). The first new record, or null when count + n would
  // reach the maximum or the memory cannot be committed.
  void * Append(std::size_t n, void const * source = nullptr);
  // Record `i`, null outside 0 … count − 1.
  void * Get(std::size_t i) const;
  template <class T> T * At(std::size_t i) const { return static_cast<T *>(Get(i)); }

  void Clear() { m_count = 0; }
  void DropLast(std::size_t n) { m_count = n >= m_count ? 0 : m_count - n; }
  void Release();

  std::size_t Count() const { return m_count; }
  std::size_t MaxCount() const { return m_maxCount; }
  std::size_t RecordSize() const { return m_recordSize; }
  std::size_t CommittedRecords() const { return m_committedRecords; }

  // A dictionary whose strings the records refer to. The owner detaches (clears) it before the
  // array is re-initialised or released; one still attached then is an API error, reported and
  // cleared.
  void AttachDictionary(StringDictionary * dictionary) { m_dictionary = dictionary; }
  StringDictionary * Dictionary() const { return m_dictionary; }

private:
  void DetachDictionary();

  platform::AddressReservation m_memory;
  std::size_t m_maxCount = 0;
  std::size_t m_recordSize = 0;
  std::size_t m_growth = 0;
  std::size_t m_count = 0;
  std::size_t m_committedRecords = 0;
  bool m_zeroFill = false;
  StringDictionary * m_dictionary = nullptr;
};

}  // namespace core
