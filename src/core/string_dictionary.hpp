#pragma once
// StringDictionary: interning of short zero-terminated 8-bit strings. Each string gets an
// identifier in insertion order (0, 1, 2 …, fewer than 65,536), a type tag and a 32-bit link
// value the owner may set. Slots stand in byte order of their strings (sorted mode, for binary
// search) or in insertion order; an inverse map turns an identifier into its slot in constant
// time. Pool and slots are reserved once at their maximum and committed in steps, so the
// dictionary never moves: pointers into the pool stay valid until Clear.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/address_space.hpp"

namespace core {

class StringDictionary {
public:
  static constexpr std::size_t kSlotSize = 12;
  static constexpr std::size_t kSlotStep = 128;
  static constexpr std::size_t kPoolStep = 4096;
  static constexpr std::size_t kMaxStrings = 65535;         // identifiers are 16-bit
  static constexpr std::size_t kMaxPoolOffset = 1u << 24;  // offsets are 24-bit

  StringDictionary() = default;
  StringDictionary(StringDictionary const &) = delete;
  StringDictionary & operator=(StringDictionary const &) = delete;

  // Reserves `slotCapacity` × 12 bytes of slots (-1: poolCapacity / 32 bytes) and
  // `poolCapacity` bytes of pool, each rounded up to whole pages; sorted and
  // de-duplicate-last on. False when the reservation fails.
  bool Create(int slotCapacity, std::size_t poolCapacity);
  // 4096 pool bytes and one page of slots.
  bool Create() { return Create(128 / static_cast<int>(kSlotSize), 4096); }
  bool IsCreated() const { return m_pool.Data() != nullptr; }

  void SetSorted(bool on) { m_sorted = on; }
  void SetDeduplicateLast(bool on) { m_dedupLast = on; }

  // The identifier of `text` (cut at its first NUL): the existing one in sorted mode or when it
  // equals the last string in de-duplicate-last mode, a new one otherwise. -1 for a null
  // string, a dictionary that is not created or full.
  int Insert(std::string_view text, std::uint8_t type = 0);
  int Insert(char const * text, std::uint8_t type = 0);

  struct FindResult {
    bool found = false;
    std::size_t slot = 0;  // the slot holding it, or the insertion point
  };
  FindResult Find(std::string_view text) const;
  // The identifier of a stored string (binary search; sorted dictionaries).
  std::optional<int> IdOf(std::string_view text) const;

  // The string of an identifier (a view into the pool), nothing when out of range or stale.
  std::optional<std::string_view> StringOf(int id, std::uint8_t * type = nullptr) const;
  bool SetLink(int id, std::uint32_t value);
  bool GetLink(int id, std::uint32_t & value) const;

  // Releases both areas; Create must run again before use.
  void Clear();

  std::size_t Count() const { return m_count; }
  std::size_t PoolUsed() const { return m_poolUsed; }
  // The identifier and string held by slot `slot` (iteration in slot order).
  int IdAt(std::size_t slot) const;
  std::string_view StringAt(std::size_t slot) const;

private:
  struct Slot {
    std::uint8_t offset[3];
    std::uint8_t type;
    std::uint16_t id;
    std::uint16_t inverse;
    std::uint32_t link;
  };
  static_assert(sizeof(Slot) == kSlotSize);

  Slot * Slots() const { return reinterpret_cast<Slot *>(m_slots.Data()); }
  static std::uint32_t OffsetOf(Slot const & s);
  std::string_view SlotString(std::size_t slot) const;
  int SlotOf(int id) const;
  bool Grow(std::size_t length);

  platform::AddressReservation m_pool;
  platform::AddressReservation m_slots;
  std::size_t m_poolUsed = 0;
  std::size_t m_poolCommitted = 0;
  std::size_t m_slotsCommitted = 0;
  std::size_t m_slotCapacity = 0;
  std::size_t m_count = 0;
  bool m_sorted = true;
  bool m_dedupLast = true;
};

}  // namespace core
