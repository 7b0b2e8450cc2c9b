#pragma once
// Stand-ins for the GPS port: a scripted byte source whose bytes arrive at given ticks, and a
// clock that the reader loop drives on the test's own thread (a silent read and every sleep
// advance it), with a hook called after every advance to look at the receiver and stop it.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/clock.hpp"

namespace testing_support {

class SteppedClock final : public platform::Clock {
public:
  explicit SteppedClock(std::uint32_t tick) : m_tick(tick) {}
  std::uint32_t TickCount() override { return m_tick; }
  std::int64_t UnixTimeMs() override { return 946684800000 + m_tick; }
  int LocalOffsetMinutes(std::int64_t) override { return 0; }
  void Sleep(std::chrono::milliseconds d) override { Advance(static_cast<std::uint32_t>(d.count())); }
  void Advance(std::uint32_t ms) {
    m_tick += ms;
    if (onAdvance) onAdvance(m_tick);
  }
  void Reset(std::uint32_t tick) { m_tick = tick; }
  std::function<void(std::uint32_t tick)> onAdvance;

private:
  std::uint32_t m_tick;
};

// What the test sees of every port the receiver opened (the receiver owns the sources).
struct FakePortLog {
  struct Arrival {
    std::uint32_t tick;  // the bytes can be read from this tick on
    std::string bytes;
  };
  std::vector<Arrival> script;  // in tick order
  std::size_t next = 0;         // script entry being read
  std::size_t offset = 0;       // inside it
  std::string written;
  std::vector<std::int32_t> bauds;
  std::vector<std::string> opened;  // port names, one per successful open
  int openAttempts = 0;
  int openError = 0;  // non-zero: opens fail with this errno
  platform::ByteSource::ParameterResult parameterResult = platform::ByteSource::ParameterResult::Ok;
  bool failReads = false;
  std::function<void()> onOpen;  // called while the port is being opened
};

class FakeByteSource final : public platform::ByteSource {
public:
  FakeByteSource(std::shared_ptr<FakePortLog> log, SteppedClock & clock)
      : m_log(std::move(log)), m_clock(clock) {}

  std::int64_t Read(std::span<std::byte> buffer, std::chrono::milliseconds wait) override {
    FakePortLog & log = *m_log;
    if (log.failReads) return -1;
    if (log.next < log.script.size() && log.script[log.next].tick <= m_clock.TickCount()) {
      std::string const & bytes = log.script[log.next].bytes;
      std::size_t const n = std::min(buffer.size(), bytes.size() - log.offset);
      std::memcpy(buffer.data(), bytes.data() + log.offset, n);
      log.offset += n;
      if (log.offset == bytes.size()) {
        ++log.next;
        log.offset = 0;
      }
      return static_cast<std::int64_t>(n);
    }
    // Silence: the time-out passes (cut short when the next bytes come earlier).
    std::uint32_t step = static_cast<std::uint32_t>(wait.count());
    if (log.next < log.script.size())
      step = std::min(step, std::max<std::uint32_t>(1, log.script[log.next].tick - m_clock.TickCount()));
    m_clock.Advance(step);
    return 0;
  }
  bool Write(std::span<std::byte const> data) override {
    m_log->written.append(reinterpret_cast<char const *>(data.data()), data.size());
    return true;
  }
  ParameterResult ApplyParameters(std::int32_t baud) override {
    if (m_log->parameterResult == ParameterResult::Ok) m_log->bauds.push_back(baud);
    return m_log->parameterResult;
  }

private:
  std::shared_ptr<FakePortLog> m_log;
  SteppedClock & m_clock;
};

// A port opener for the receiver that hands out fake sources sharing `log`.
inline auto FakeOpener(std::shared_ptr<FakePortLog> log, SteppedClock & clock) {
  return [log, &clock](std::string_view name, int & error) -> std::unique_ptr<platform::ByteSource> {
    ++log->openAttempts;
    if (log->onOpen) log->onOpen();
    error = log->openError;
    if (error != 0) return nullptr;
    log->opened.emplace_back(name);
    return std::make_unique<FakeByteSource>(log, clock);
  };
}

}  // namespace testing_support
