/*
 * Interns strings into two address reservations: a pool of zero-terminated strings and an array of
 * 12-byte slots pointing into it. Insert finds the place for a string (by binary search when
 * sorted), grows both areas in fixed steps, appends the text to the pool and shifts slots to keep
 * their order. Each slot also carries an inverse entry, indexed by identifier, that names the slot
 * currently holding that identifier. Lookups by identifier go through SlotOf, which checks that
 * the inverse entry and the slot agree.
 */
#include "core/string_dictionary.hpp"

#include <cstring>

namespace core {

bool StringDictionary::Create(int slotCapacity, std::size_t poolCapacity) {
  Clear();
  std::size_t const slotBytes =
      slotCapacity < 0 ? poolCapacity / 32 : static_cast<std::size_t>(slotCapacity) * kSlotSize;
  if (!m_pool.Reserve(poolCapacity) || !m_slots.Reserve(slotBytes)) {
    Clear();
    return false;
  }
  // Capacity comes from what was actually reserved, so page rounding adds usable slots.
  m_slotCapacity = m_slots.Reserved() / kSlotSize;
  m_sorted = true;
  m_dedupLast = true;
  return true;
}

void StringDictionary::Clear() {
  m_pool.Release();
  m_slots.Release();
  m_poolUsed = 0;
  m_poolCommitted = 0;
  m_slotsCommitted = 0;
  m_slotCapacity = 0;
  m_count = 0;
}

std::uint32_t StringDictionary::OffsetOf(Slot const & s) {
  // Offsets are stored as three little-endian bytes; for example the bytes 45 23 01 give 0x012345.
  return s.offset[0] | (s.offset[1] << 8) | (s.offset[2] << 16);
}

std::string_view StringDictionary::SlotString(std::size_t slot) const {
  // The view runs to the NUL that Insert wrote after the text.
  return std::string_view(reinterpret_cast<char const *>(m_pool.Data()) + OffsetOf(Slots()[slot]));
}

int StringDictionary::IdAt(std::size_t slot) const {
  return slot < m_count ? Slots()[slot].id : -1;
}

std::string_view StringDictionary::StringAt(std::size_t slot) const {
  return slot < m_count ? SlotString(slot) : std::string_view{};
}

StringDictionary::FindResult StringDictionary::Find(std::string_view text) const {
  text = text.substr(0, text.find('\0'));
  std::size_t lo = 0;
  // A lower-bound search over slot order, meaningful only while slots are in sorted order; a miss
  // returns lo, the first slot whose string compares greater, which Insert uses as the insertion
  // point.
  std::size_t hi = m_count;  // first slot known to be greater
  while (lo < hi) {
    std::size_t const mid = lo + (hi - lo) / 2;
    int const c = SlotString(mid).compare(text);
    if (c == 0) return {true, mid};
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {false, lo};
}

std::optional<int> StringDictionary::IdOf(std::string_view text) const {
  FindResult const r = Find(text);
  if (!r.found) return std::nullopt;
  return Slots()[r.slot].id;
}

bool StringDictionary::Grow(std::size_t length) {
  // A string longer than one pool step takes as many steps as it needs.
  while (m_poolUsed + length + 2 >= m_poolCommitted) {
    if (m_poolCommitted + kPoolStep > m_pool.Reserved() ||
        !m_pool.Commit(m_poolCommitted + kPoolStep))
      return false;
    m_poolCommitted += kPoolStep;
  }
  // Slots are committed 128 at a time; the first insert commits the first 128.
  if (m_count + 1 >= m_slotsCommitted) {
    if (m_slotsCommitted + kSlotStep > m_slotCapacity ||
        !m_slots.Commit((m_slotsCommitted + kSlotStep) * kSlotSize))
      return false;
    m_slotsCommitted += kSlotStep;
  }
  return true;
}

int StringDictionary::Insert(char const * text, std::uint8_t type) {
  if (text == nullptr) return -1;
  return Insert(std::string_view(text), type);
}

int StringDictionary::Insert(std::string_view text, std::uint8_t type) {
  if (!IsCreated()) return -1;
  text = text.substr(0, text.find('\0'));
  std::size_t at = m_count;
  if (m_sorted) {
    FindResult const r = Find(text);
    // Sorted mode returns the existing identifier for any duplicate; de-duplicate-last only
    // catches a repeat of the last slot.
    if (r.found) return Slots()[r.slot].id;
    at = r.slot;
  } else if (m_dedupLast && m_count > 0 && SlotString(m_count - 1) == text) {
    return Slots()[m_count - 1].id;
  }
  // At most 65535 strings keep identifiers within 16 bits, and a start offset below 1 << 24 fits
  // the three offset bytes.
  if (m_count >= kMaxStrings || m_poolUsed >= kMaxPoolOffset) return -1;
  // Check both areas before committing either, so a refused insert changes nothing visible.
  if (!Grow(text.size())) return -1;

  auto const offset = static_cast<std::uint32_t>(m_poolUsed);
  char * pool = reinterpret_cast<char *>(m_pool.Data());
  std::memcpy(pool + m_poolUsed, text.data(), text.size());
  // Two terminators are written after each string.
  pool[m_poolUsed + text.size()] = '\0';
  pool[m_poolUsed + text.size() + 1] = '\0';
  m_poolUsed += text.size() + 2;

  Slot * slots = Slots();
  auto const id = static_cast<std::uint16_t>(m_count);
  // Shift the slots above the insertion point; the inverse field belongs to the slot index
  // (it is indexed by identifier) and stays where it is.
  for (std::size_t i = m_count; i > at; --i) {
    std::uint16_t const inverse = slots[i].inverse;
    slots[i] = slots[i - 1];
    slots[i].inverse = inverse;
    slots[slots[i].id].inverse = static_cast<std::uint16_t>(i);
  }
  std::uint16_t const keep = at == m_count ? 0 : slots[at].inverse;
  slots[at] = Slot{{static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                    static_cast<std::uint8_t>(offset >> 16)},
                   type,
                   id,
                   keep,
                   0};
  ++m_count;
  // Set last, because writing slot at overwrites the inverse field of slot id when at equals id.
  slots[id].inverse = static_cast<std::uint16_t>(at);
  return id;
}

int StringDictionary::SlotOf(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= m_count) return -1;
  std::size_t const slot = Slots()[id].inverse;
  // An inverse entry that does not point back at a slot holding id is rejected.
  if (slot >= m_count || Slots()[slot].id != id) return -1;
  return static_cast<int>(slot);
}

std::optional<std::string_view> StringDictionary::StringOf(int id, std::uint8_t * type) const {
  int const slot = SlotOf(id);
  if (slot < 0) return std::nullopt;
  if (type != nullptr) *type = Slots()[slot].type;
  return SlotString(static_cast<std::size_t>(slot));
}

bool StringDictionary::SetLink(int id, std::uint32_t value) {
  int const slot = SlotOf(id);
  if (slot < 0) return false;
  Slots()[slot].link = value;
  return true;
}

bool StringDictionary::GetLink(int id, std::uint32_t & value) const {
  int const slot = SlotOf(id);
  if (slot < 0) return false;
  value = Slots()[slot].link;
  return true;
}

}  // namespace core
