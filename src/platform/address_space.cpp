/*
 * Holds one anonymous mapping: Reserve maps whole pages with no access and no swap reservation,
 * Commit opens a growing prefix for reading and writing, and Release or destruction unmaps it. The
 * base address stays fixed from Reserve to Release, and moves hand the mapping over, leaving the
 * source empty.
 */
#include "platform/address_space.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace platform {

std::size_t PageSize() {
  // The page size is queried only once.
  static std::size_t const size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

namespace {
bool RoundUp(std::size_t bytes, std::size_t & rounded) {
  std::size_t const page = PageSize();
  // Refuses sizes where adding page - 1 would wrap. For example, with 4096-byte pages, 5000 bytes
  // rounds to 8192.
  if (bytes > SIZE_MAX - (page - 1)) return false;
  rounded = (bytes + page - 1) / page * page;
  return true;
}
}  // namespace

AddressReservation::AddressReservation(AddressReservation && other) noexcept
    : m_base(std::exchange(other.m_base, nullptr)),
      m_reserved(std::exchange(other.m_reserved, 0)),
      m_committed(std::exchange(other.m_committed, 0)) {}

AddressReservation & AddressReservation::operator=(AddressReservation && other) noexcept {
  if (this != &other) {
    Release();
    m_base = std::exchange(other.m_base, nullptr);
    m_reserved = std::exchange(other.m_reserved, 0);
    m_committed = std::exchange(other.m_committed, 0);
  }
  return *this;
}

bool AddressReservation::Reserve(std::size_t bytes) {
  // Any earlier mapping goes first, so a failed Reserve leaves the object empty.
  Release();
  std::size_t rounded = 0;
  if (bytes == 0 || !RoundUp(bytes, rounded)) return false;
  void * p = ::mmap(nullptr, rounded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                    0);
  if (p == MAP_FAILED) return false;
  m_base = static_cast<std::byte *>(p);
  m_reserved = rounded;
  return true;
}

bool AddressReservation::Commit(std::size_t bytes) {
  std::size_t rounded = 0;
  if (!RoundUp(bytes, rounded) || rounded > m_reserved) return false;
  // Commit never shrinks the prefix, and on an empty object Commit(0) succeeds doing nothing.
  if (rounded <= m_committed) return true;
  // Only the new pages change, and their start is page-aligned because m_committed is always a
  // whole number of pages.
  if (::mprotect(m_base + m_committed, rounded - m_committed, PROT_READ | PROT_WRITE) != 0)
    return false;
  m_committed = rounded;
  return true;
}

void AddressReservation::Release() {
  if (m_base != nullptr) ::munmap(m_base, m_reserved);
  m_base = nullptr;
  m_reserved = 0;
  m_committed = 0;
}

}  // namespace platform
