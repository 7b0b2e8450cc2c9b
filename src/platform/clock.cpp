/*
 * Supplies time through a replaceable Clock. Every free function reads CurrentClock, which is the
 * clock a ScopedClock placed in g_clock, or the LinuxClock singleton when none is installed. The
 * conversions between Unix milliseconds, 100 ns file time and SystemTime are pure proleptic
 * Gregorian arithmetic. Unix milliseconds are the pivot that every conversion passes through.
 */
#include "platform/clock.hpp"

#include <atomic>
#include <ctime>
#include <thread>

namespace platform {
namespace {

class LinuxClock final : public Clock {
public:
  // Reads CLOCK_MONOTONIC, so wall-clock changes do not move it. Truncating to 32 bits restarts it
  // at zero after 2^32 ms, about 49.7 days.
  std::uint32_t TickCount() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto const ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // wraps like the device's counter
  }
  std::int64_t UnixTimeMs() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // tm_gmtoff is in seconds east of UTC, so +3600 gives 60. An instant that localtime_r cannot
  // break down gives 0, which is UTC.
  int LocalOffsetMinutes(std::int64_t unixTimeMs) override {
    time_t const t = static_cast<time_t>(unixTimeMs / 1000);
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
  }
  void Sleep(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

std::atomic<Clock *> g_clock{nullptr};

constexpr std::int64_t kMsPerDay = 86400000;
// 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so that the leap day ends the year. Traced for 1970-01-01: y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  std::int64_t const era = (y >= 0 ? y : y - 399) / 400;
  auto const yoe = static_cast<unsigned>(y - era * 400);
  unsigned const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// m must be 1 to 12. SystemTimeToUnixMs checks the month before calling this, relying on ||
// short-circuiting.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool const leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

Clock & SystemClock() {
  static LinuxClock clock;
  return clock;
}

Clock & CurrentClock() {
  Clock * c = g_clock.load(std::memory_order_acquire);
  return c != nullptr ? *c : SystemClock();
}

// Nested scopes must end in reverse order, since each destructor stores back exactly the pointer
// its constructor replaced.
ScopedClock::ScopedClock(Clock & clock) : m_previous(g_clock.exchange(&clock)) {}
ScopedClock::~ScopedClock() { g_clock.store(m_previous); }

std::uint32_t TickCount() { return CurrentClock().TickCount(); }
void Sleep(std::chrono::milliseconds duration) { CurrentClock().Sleep(duration); }

SystemTime UtcTime() { return UnixMsToSystemTime(CurrentClock().UnixTimeMs()); }

SystemTime LocalTime() {
  Clock & clock = CurrentClock();
  std::int64_t const now = clock.UnixTimeMs();
  // The offset is taken for the same instant and added before conversion, so every field,
  // dayOfWeek included, is local wall time.
  return UnixMsToSystemTime(now + std::int64_t{clock.LocalOffsetMinutes(now)} * 60000);
}

std::uint64_t UnixMsToFileTime(std::int64_t unixTimeMs) {
  // A negative input wraps when cast, but unsigned arithmetic is modulo 2^64, so an instant
  // between 1601 and 1970 still lands on the right count.
  return kFileTimeUnixEpoch + static_cast<std::uint64_t>(unixTimeMs) * 10000u;
}

std::int64_t FileTimeToUnixMs(std::uint64_t fileTime) {
  // Both terms are divided before subtracting, and the epoch divides evenly. The sub-millisecond
  // remainder of fileTime is dropped.
  return (static_cast<std::int64_t>(fileTime / 10000u)) -
         static_cast<std::int64_t>(kFileTimeUnixEpoch / 10000u);
}

SystemTime UnixMsToSystemTime(std::int64_t unixTimeMs) {
  std::int64_t days = unixTimeMs / kMsPerDay;
  std::int64_t msOfDay = unixTimeMs % kMsPerDay;
  // / and % truncate toward zero, so negative input needs this step. For -1, days 0 and msOfDay -1
  // become days -1 and 86399999, which is 1969-12-31 23:59:59.999.
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  // Civil date from days (H. Hinnant's algorithm).
  std::int64_t const z = days + 719468;
  std::int64_t const era = (z >= 0 ? z : z - 146096) / 146097;
  auto const doe = static_cast<unsigned>(z - era * 146097);
  unsigned const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned const mp = (5 * doy + 2) / 153;
  unsigned const d = doy - (153 * mp + 2) / 5 + 1;
  unsigned const m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;

  SystemTime t;
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(m);
  t.day = static_cast<std::uint16_t>(d);
  // With days -1, -1 % 7 is -1 and (-1 + 11) % 7 is 3, Wednesday. With days 0 the result is 4,
  // Thursday.
  t.dayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.hour = static_cast<std::uint16_t>(msOfDay / 3600000);
  t.minute = static_cast<std::uint16_t>(msOfDay / 60000 % 60);
  t.second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
  t.milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
  return t;
}

bool SystemTimeToUnixMs(SystemTime const & t, std::int64_t & unixTimeMs) {
  // dayOfWeek is neither checked nor used. 2024-02-29 passes and 2023-02-29 fails.
  if (t.year < 1601 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
      t.milliseconds > 999)
    return false;
  std::int64_t const days = DaysFromCivil(t.year, t.month, t.day);
  unixTimeMs = days * kMsPerDay + std::int64_t{t.hour} * 3600000 + std::int64_t{t.minute} * 60000 +
               std::int64_t{t.second} * 1000 + t.milliseconds;
  return true;
}

std::uint64_t SystemTimeToFileTime(SystemTime const & time) {
  std::int64_t ms = 0;
  // An invalid record yields 0, the same value as 1601-01-01 00:00:00.000.
  if (!SystemTimeToUnixMs(time, ms)) return 0;
  return UnixMsToFileTime(ms);
}

SystemTime FileTimeToSystemTime(std::uint64_t fileTime) {
  return UnixMsToSystemTime(FileTimeToUnixMs(fileTime));
}

}  // namespace platform
