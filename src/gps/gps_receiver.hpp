#pragma once
// CGpsReceiver: the GPS receiver on its own reader thread. It owns the port (a serial device,
// gpsd or a replayed log, see platform::ByteSource), reads it byte by byte into lines of at
// most 255 characters, checks their checksum and hands them to its NmeaParser, which keeps the
// GpsFix. It watches the data flow (data invalid after 2 s of silence, the port recycled after
// 16 s, reopened every 14 s after an error) and applies the port and speed the setup page
// requests.
//
// Threads: the reader thread alone touches the port. The interface thread writes requests
// (port, speed, enabled, suspended, stop) and reads the status; every shared value is an atomic
// or lies behind m_mutex, so the two never race.

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "gps/gps_fix.hpp"
#include "gps/nmea_parser.hpp"
#include "platform/byte_source.hpp"

namespace gps {

enum class ReceiverState : std::int32_t {
  Idle = 0,
  SpeedDetection = 1,  // never entered: the baud rate is configured, not detected
  PortSetup = 2,
  Receiving = 3,
  Error = 4,
  Shutdown = 5,
};

// "Idle", "Speed detection", "Port setup", "Receiving", "Error", "Shutdown" (language keys of
// the setup page); "" for other values.
std::string_view StateName(ReceiverState state);

// Diagnostic numbers of the reader-loop step last entered (shown on the setup page).
namespace step {
inline constexpr std::int32_t kLoopStart = 1, kNewLine = 2, kReopening = 3, kReopenReturned = 31,
                              kPortOpen = 4, kReadFailed = 41, kReadDone = 42, kByteHandled = 6,
                              kPassCounted = 7, kApplyingSpeed = 8, kSpeedApplied = 81,
                              kReopeningOnRequest = 9, kReopenDone = 91, kLineComplete = 10,
                              kCheckingChecksum = 11, kParsing = 12, kAccepted = 13;
}

struct ReceiverStatus {
  ReceiverState state = ReceiverState::Idle;
  bool dataValid = false;
  bool portOpen = false;
  bool running = false;
  bool suspended = true;
  bool enabled = false;
  std::int32_t appliedSpeed = 0;  // baud rate last applied to the port, 0 until then
  std::string portName;
  std::string speedText;
  std::int32_t stepCode = 0;
  std::uint32_t stepTick = 0;
  std::int32_t readErrors = 0;
  std::int32_t loopPasses = 0;
  std::int32_t openingPhase = 0;  // 1 while the port is being opened, 2 once the open returned
};

// Opens the source a port name stands for; on failure nothing, with errno in `error`.
using PortOpener =
    std::function<std::unique_ptr<platform::ByteSource>(std::string_view portName, int & error)>;

class CGpsReceiver {
public:
  static constexpr std::size_t kLineCapacity = 255;
  // Linux device paths (/dev/serial/by-id/...), gpsd addresses and log paths are longer than
  // the handheld's port names.
  static constexpr std::size_t kPortNameCapacity = 255;
  static constexpr std::size_t kSpeedTextCapacity = 31;
  static constexpr std::uint32_t kValidityMs = 2000;  // silence before the data counts invalid
  static constexpr std::uint32_t kRecycleMs = 16000;  // silence before the port is recycled
  static constexpr std::uint32_t kReopenMs = 14000;   // pause between open attempts
  static constexpr std::chrono::milliseconds kReadTimeout{1000};
  static constexpr std::chrono::milliseconds kClosedPortSleep{500};
  static constexpr std::chrono::milliseconds kSpeedSettleSleep{100};
  static constexpr std::string_view kBuiltInSpeed = "57600";
  static constexpr std::string_view kRegLog = "\\REGLOG.TXT";
  static constexpr std::string_view kGpsLog = "\\GPSLOG.TXT";

  // Reads "CommPort" and "CommSpeed" (writing "COM1:" and "4800" when missing) and "GPSStartup"
  // (reception on when missing), mirrored to "GPSEnabled". Suspended until Release().
  explicit CGpsReceiver(PortOpener opener = platform::OpenByteSource);
  // Stops the reader thread and waits for it; the parser closes its log after.
  ~CGpsReceiver();
  CGpsReceiver(CGpsReceiver const &) = delete;
  CGpsReceiver & operator=(CGpsReceiver const &) = delete;

  // Starts the reader thread. On failure shows "Can not start GPS thread" ("Error:") and
  // returns false; the program goes on without GPS. `launch` stands in for the thread creation
  // in tests.
  using ThreadLauncher = std::function<bool(std::function<void()>, std::thread &)>;
  bool StartThread(ThreadLauncher launch = {});
  // The thread body: built-in receiver detection, the first open, the reader loop, the exit.
  void ThreadMain();

  // End of start-up: the port may be opened from now on (at once when the last attempt lies
  // more than 14 s back, else when it does).
  void Release() { m_suspended.store(false); }
  // Release for a program that has no start-up to wait for (the command-line tool): the port
  // opens at the next loop pass.
  void ReleaseNow();
  // The port and speed of this run instead of the settings' (before the thread starts; the
  // settings keep their values).
  void UsePort(std::string_view portName, std::string_view speedText);
  void RequestStop() { m_stop.store(true); }
  // Waits until the reader loop has ended (true) or `wait` passed.
  bool WaitStopped(std::chrono::milliseconds wait) const;

  // Requests of the setup page.
  void RequestPort(std::string_view portName);
  void RequestSpeed(std::string_view speedText);  // "0" (the "n/a" choice) requests nothing
  void SetEnabled(bool enabled) { m_enabled.store(enabled); }

  ReceiverStatus Status() const;
  ReceiverState State() const { return static_cast<ReceiverState>(m_state.load()); }
  bool DataValid() const { return m_dataValid.load(); }
  NmeaParser & Parser() { return m_parser; }
  NmeaParser const & Parser() const { return m_parser; }

private:
  bool OpenPort(std::string const & portName, std::int32_t baud);
  bool ApplyPortParameters(std::int32_t baud);
  void ClosePort() { m_port.reset(); }
  void DetectBuiltInReceiver();
  void ReaderLoop();
  // Assembles one line; ends early on stop or when reception is switched off.
  void ReadLine(std::string & line);
  // 1: a byte, 0: none within the read time-out, -1: the port failed.
  int ReadByte(char & byte);
  void WatchDataFlow(std::uint32_t now);
  void HandleLine(std::string_view line);
  // Sleeps `duration` in short pieces, ending early when the stop flag is raised.
  void Nap(std::chrono::milliseconds duration);
  void SetState(ReceiverState s) { m_state.store(static_cast<std::int32_t>(s)); }
  void Step(std::int32_t code) { m_stepCode.store(code); }
  void Exit();
  std::string PortName() const;
  std::int32_t SpeedValue() const;

  NmeaParser m_parser;
  PortOpener m_opener;
  std::unique_ptr<platform::ByteSource> m_port;  // the reader thread's alone

  mutable std::mutex m_mutex;  // guards the two texts
  std::string m_portName;
  std::string m_speedText;

  std::atomic<std::int32_t> m_appliedSpeed{0};
  std::atomic<std::int32_t> m_speedRequest{0};
  std::atomic<bool> m_portChangeRequest{false};
  std::atomic<bool> m_suspended{true};
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_portOpen{false};
  std::atomic<std::int32_t> m_state{0};
  std::atomic<bool> m_dataValid{false};
  std::atomic<std::uint32_t> m_lastGoodTick{0};
  std::atomic<std::uint32_t> m_acceptedTick{0};
  std::atomic<std::int32_t> m_openingPhase{0};
  std::atomic<std::int32_t> m_readErrors{0};
  std::atomic<std::int32_t> m_loopPasses{0};
  std::atomic<std::int32_t> m_stepCode{0};
  std::atomic<std::uint32_t> m_stepTick{0};

  mutable std::mutex m_exitMutex;
  mutable std::condition_variable m_exitCv;
  std::thread m_thread;
};

}  // namespace gps
