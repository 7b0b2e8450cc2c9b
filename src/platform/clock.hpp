#pragma once
// Time services of the device: the millisecond tick count, sleep, broken-down local and UTC
// time, and 64-bit file time (100 ns units since 1601-01-01 UTC).

#include <chrono>
#include <cstdint>

namespace platform {

// The device's broken-down time record: eight 16-bit fields.
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;      // 1-12
  std::uint16_t dayOfWeek = 0;  // 0 = Sunday
  std::uint16_t day = 0;        // 1-31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
  bool operator==(SystemTime const &) const = default;
};

// A source of time; the default one reads the Linux clocks, tests and replay tools install
// their own.
class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32 like the device's tick count.
  virtual std::uint32_t TickCount() = 0;
  // Milliseconds since the Unix epoch, UTC.
  virtual std::int64_t UnixTimeMs() = 0;
  // Offset of local time from UTC, in minutes, at the given instant.
  virtual int LocalOffsetMinutes(std::int64_t unixTimeMs) = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

Clock & SystemClock();

// The clock in use (the system clock unless one was installed).
Clock & CurrentClock();

// Installs `clock` for the life of this object (not owned); restores the previous one after.
class ScopedClock {
public:
  explicit ScopedClock(Clock & clock);
  ~ScopedClock();
  ScopedClock(ScopedClock const &) = delete;
  ScopedClock & operator=(ScopedClock const &) = delete;

private:
  Clock * m_previous;
};

std::uint32_t TickCount();
void Sleep(std::chrono::milliseconds duration);
SystemTime UtcTime();
SystemTime LocalTime();

// 100 ns units since 1601-01-01 00:00 UTC.
std::uint64_t UnixMsToFileTime(std::int64_t unixTimeMs);
std::int64_t FileTimeToUnixMs(std::uint64_t fileTime);
SystemTime UnixMsToSystemTime(std::int64_t unixTimeMs);
// False for a record that does not name a real day and time.
bool SystemTimeToUnixMs(SystemTime const & time, std::int64_t & unixTimeMs);
std::uint64_t SystemTimeToFileTime(SystemTime const & time);
SystemTime FileTimeToSystemTime(std::uint64_t fileTime);

// A clock under the caller's control, for tests and reproducible replays.
class ManualClock final : public Clock {
public:
  ManualClock(std::uint32_t tick, std::int64_t unixTimeMs) : m_tick(tick), m_unixMs(unixTimeMs) {}
  std::uint32_t TickCount() override { return m_tick; }
  std::int64_t UnixTimeMs() override { return m_unixMs; }
  int LocalOffsetMinutes(std::int64_t) override { return m_localOffsetMinutes; }
  void Sleep(std::chrono::milliseconds d) override { Advance(d); }
  void Advance(std::chrono::milliseconds d) {
    m_tick += static_cast<std::uint32_t>(d.count());
    m_unixMs += d.count();
  }
  void SetLocalOffsetMinutes(int minutes) { m_localOffsetMinutes = minutes; }

private:
  std::uint32_t m_tick;
  std::int64_t m_unixMs;
  int m_localOffsetMinutes = 0;
};

}  // namespace platform
