#pragma once
// Address space reserved once at its maximum and committed as it fills, so what lives in it
// never moves (tables whose record addresses are kept).

#include <cstddef>

namespace platform {

std::size_t PageSize();

class AddressReservation {
public:
  AddressReservation() = default;
  AddressReservation(AddressReservation && other) noexcept;
  AddressReservation & operator=(AddressReservation && other) noexcept;
  AddressReservation(AddressReservation const &) = delete;
  AddressReservation & operator=(AddressReservation const &) = delete;
  ~AddressReservation() { Release(); }

  // Reserves `bytes` rounded up to whole pages, nothing committed. False when the system
  // refuses (or `bytes` is 0); the object is then empty.
  bool Reserve(std::size_t bytes);
  // Makes the first `bytes` (rounded up to pages) readable and writable. False when `bytes`
  // passes the reservation or the system refuses; what was committed stays.
  bool Commit(std::size_t bytes);
  void Release();

  std::byte * Data() const { return m_base; }
  std::size_t Reserved() const { return m_reserved; }
  std::size_t Committed() const { return m_committed; }

private:
  std::byte * m_base = nullptr;
  std::size_t m_reserved = 0;
  std::size_t m_committed = 0;
};

}  // namespace platform
