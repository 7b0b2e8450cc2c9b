/*
 * Runs CGpsReceiver's reader thread. ThreadMain detects a built-in receiver, opens the port when
 * reception is enabled, then ReaderLoop alternates ReadLine and HandleLine until the stop flag
 * rises, and Exit signals WaitStopped. Requests from the interface thread arrive as atomics
 * (speed, port change, enabled, suspended, stop) or as texts under m_mutex, and ReadLine applies
 * them between bytes. m_lastGoodTick is the shared clock of the timing rules: every open attempt
 * and every accepted line stamps it, ReleaseNow and the recycle step backdate it, and a closed
 * port reopens once it is more than kReopenMs old.
 */
#include "gps/gps_receiver.hpp"

#include <array>
#include <string>
#include <system_error>

#include "core/settings_store.hpp"
#include "core/text.hpp"
#include "gps/nmea_text.hpp"
#include "platform/clock.hpp"
#include "platform/file.hpp"
#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "platform/sound.hpp"

namespace gps {
namespace {

using platform::RegistryRoot;

// The Bluetooth stack's automatic browser would grab the serial port while it opens: switched
// off around the open and restored after, in this order.
constexpr std::array<std::string_view, 4> kAutoConnectKeys = {
    "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0005",
    "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0006",
    "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0008",
    "\\SOFTWARE\\Widcomm\\BtConfig\\AutoConnect\\0011",
};
constexpr std::string_view kBrowserValue = "BtBrowserEnabled";
// Stored when a key exists but its value cannot be read; such a value is restored as 1.
constexpr std::uint32_t kAbsent = 9999;

constexpr std::string_view kActiveDrivers = "Drivers\\Active";
constexpr std::string_view kBuiltInDriverKey = "Drivers\\OptPack\\0100";

// The wrap-safe age of a tick: ticks wrap at 2^32 ms.
std::uint32_t Age(std::uint32_t now, std::uint32_t tick) {
  // Unsigned subtraction wraps correctly: now 5 and tick 0xFFFFFFF0 give an age of 21.
  return now - tick;
}

std::string Cut(std::string_view text, std::size_t capacity) {
  // A capacity beyond the text's length keeps the whole text, so "4800" with capacity 31 is
  // unchanged.
  return std::string(text.substr(0, capacity));
}

class BluetoothBrowserOff {
public:
  // Only keys that exist are marked and touched; each value is saved before it is overwritten with
  // 0.
  BluetoothBrowserOff() {
    auto & registry = platform::GetRegistry();
    for (std::size_t i = 0; i < kAutoConnectKeys.size(); ++i) {
      if (!registry.KeyExists(RegistryRoot::LocalMachine, kAutoConnectKeys[i])) continue;
      m_opened[i] = true;
      m_saved[i] = registry.ReadDword(RegistryRoot::LocalMachine, kAutoConnectKeys[i], kBrowserValue)
                       .value_or(kAbsent);
      registry.WriteDword(RegistryRoot::LocalMachine, kAutoConnectKeys[i], kBrowserValue, 0);
    }
  }
  // Restored whatever the open did.
  ~BluetoothBrowserOff() {
    // Keys the constructor skipped stay as they were.
    auto & registry = platform::GetRegistry();
    for (std::size_t i = 0; i < kAutoConnectKeys.size(); ++i) {
      if (!m_opened[i]) continue;
      registry.WriteDword(RegistryRoot::LocalMachine, kAutoConnectKeys[i], kBrowserValue,
                          m_saved[i] == kAbsent ? 1 : m_saved[i]);
    }
  }
  BluetoothBrowserOff(BluetoothBrowserOff const &) = delete;
  BluetoothBrowserOff & operator=(BluetoothBrowserOff const &) = delete;

private:
  // Both arrays run parallel to kAutoConnectKeys.
  std::array<bool, 4> m_opened{};
  std::array<std::uint32_t, 4> m_saved{};
};

}  // namespace

std::string_view StateName(ReceiverState state) {
  switch (state) {
    case ReceiverState::Idle: return "Idle";
    case ReceiverState::SpeedDetection: return "Speed detection";
    case ReceiverState::PortSetup: return "Port setup";
    case ReceiverState::Receiving: return "Receiving";
    case ReceiverState::Error: return "Error";
    case ReceiverState::Shutdown: return "Shutdown";
  }
  // Reached for integers outside the enumerators, e.g. a state cast from an unexpected number.
  return {};
}

CGpsReceiver::CGpsReceiver(PortOpener opener) : m_opener(std::move(opener)) {
  // Stamped now, so the 14 s reopen rule counts from construction until ReleaseNow backdates it.
  m_lastGoodTick.store(platform::TickCount());
  core::SettingsStore settings;
  m_portName = Cut(settings.GetTextOrDefault("CommPort"), kPortNameCapacity);
  m_speedText = Cut(settings.GetTextOrDefault("CommSpeed"), kSpeedTextCapacity);
  // A missing "GPSStartup" counts as "1"; the result is copied into "GPSEnabled" so the page's
  // check box starts from it.
  bool const startup = settings.GetText("GPSStartup").value_or("1") == "1";
  m_enabled.store(startup);
  settings.SetText("GPSEnabled", startup ? "1" : "0");
}

CGpsReceiver::~CGpsReceiver() {
  m_stop.store(true);
  // The reader sees m_stop within one 100 ms piece of Nap or ReadByte, so the join waits at most
  // about that long plus a pending open.
  if (m_thread.joinable()) m_thread.join();
}

bool CGpsReceiver::StartThread(ThreadLauncher launch) {
  bool started = false;
  auto body = [this] { ThreadMain(); };
  if (launch) {
    // A custom launcher must itself store the thread it starts in m_thread for the destructor to
    // join it.
    started = launch(body, m_thread);
  } else {
    try {  // the standard library reports a failed thread creation by throwing
      m_thread = std::thread(body);
      started = true;
    } catch (std::system_error const &) {
      started = false;
    }
  }
  if (!started)
    platform::ShowMessageBox("Can not start GPS thread", "Error:", platform::mb::kIconStop);
  return started;
}

void CGpsReceiver::ReleaseNow() {
  // Backdated by kReopenMs + 1 so the next closed-port pass already sees an age above the limit:
  // now 20000 stores 5999, age 14001 > 14000.
  m_lastGoodTick.store(platform::TickCount() - kReopenMs - 1);
  m_suspended.store(false);
}

bool CGpsReceiver::WaitStopped(std::chrono::milliseconds wait) const {
  std::unique_lock lock(m_exitMutex);
  // The predicate also covers an exit that happened before the wait began.
  return m_exitCv.wait_for(lock, wait, [this] { return m_finished.load(); });
}

void CGpsReceiver::UsePort(std::string_view portName, std::string_view speedText) {
  std::lock_guard lock(m_mutex);
  // An empty argument keeps the value read from the settings.
  if (!portName.empty()) m_portName = Cut(portName, kPortNameCapacity);
  if (!speedText.empty()) m_speedText = Cut(speedText, kSpeedTextCapacity);
}

void CGpsReceiver::RequestPort(std::string_view portName) {
  {
    std::lock_guard lock(m_mutex);
    m_portName = Cut(portName, kPortNameCapacity);
  }
  // The flag is raised after the name is stored, so the reader's reopen reads the new name.
  m_portChangeRequest.store(true);
}

void CGpsReceiver::RequestSpeed(std::string_view speedText) {
  std::int32_t const baud = core::ParseDecimal(speedText);
  {
    std::lock_guard lock(m_mutex);
    m_speedText = Cut(speedText, kSpeedTextCapacity);
  }
  // The text is stored even when no request is raised; a second request before the reader's next
  // pass replaces the first.
  if (baud > 0) m_speedRequest.store(baud);
}

// Each atomic is read on its own, so the fields may come from different moments; only the two
// texts are copied together under the lock.
ReceiverStatus CGpsReceiver::Status() const {
  ReceiverStatus s;
  s.state = State();
  s.dataValid = m_dataValid.load();
  s.portOpen = m_portOpen.load();
  s.running = m_running.load();
  s.suspended = m_suspended.load();
  s.enabled = m_enabled.load();
  s.appliedSpeed = m_appliedSpeed.load();
  {
    std::lock_guard lock(m_mutex);
    s.portName = m_portName;
    s.speedText = m_speedText;
  }
  s.stepCode = m_stepCode.load();
  s.stepTick = m_stepTick.load();
  s.readErrors = m_readErrors.load();
  s.loopPasses = m_loopPasses.load();
  s.openingPhase = m_openingPhase.load();
  return s;
}

std::string CGpsReceiver::PortName() const {
  std::lock_guard lock(m_mutex);
  return m_portName;
}

std::int32_t CGpsReceiver::SpeedValue() const {
  std::lock_guard lock(m_mutex);
  return core::ParseDecimal(m_speedText);
}

void CGpsReceiver::DetectBuiltInReceiver() {
  auto & registry = platform::GetRegistry();
  // Scans every active driver entry; when several match, the last one wins, since the loop does
  // not stop at a match.
  for (std::string const & sub : registry.SubKeys(RegistryRoot::LocalMachine, kActiveDrivers)) {
    std::string const key = std::string(kActiveDrivers) + "\\" + sub;
    auto const driver = registry.ReadString(RegistryRoot::LocalMachine, key, "Key");
    if (!driver) continue;
    std::string narrow;
    // Each UTF-16 unit is narrowed to its low byte.
    for (char16_t c : *driver) narrow += static_cast<char>(c);
    if (narrow.find(kBuiltInDriverKey) == std::string::npos) continue;
    auto const name = registry.ReadString(RegistryRoot::LocalMachine, key, "Name");
    if (!name) continue;
    std::string port;
    for (char16_t c : name->substr(0, kPortNameCapacity)) port += static_cast<char>(c);
    // The settings keep their values; only this run's port and speed change.
    std::lock_guard lock(m_mutex);  // for this run only: the settings keep their values
    m_portName = port;
    m_speedText = kBuiltInSpeed;
  }
}

bool CGpsReceiver::OpenPort(std::string const & portName, std::int32_t baud) {
  // While suspended no attempt is made and m_lastGoodTick is left as it is.
  if (m_suspended.load()) return false;
  m_openingPhase.store(1);
  ClosePort();
  m_portOpen.store(false);
  SetState(ReceiverState::PortSetup);
  int error = 0;
  {
    // Scoped so the registry values are restored right after the opener returns, before the
    // parameters are applied.
    BluetoothBrowserOff browserOff;
    // Without an opener the port stays null and the attempt fails with error 0.
    m_port = m_opener ? m_opener(portName, error) : nullptr;
  }
  m_openingPhase.store(2);
  // Every attempt counts as the last one, also the first and the requested ones, so a port that
  // does not open is tried again after 14 s, not on the next pass.
  m_lastGoodTick.store(platform::TickCount());
  if (!m_port) {
    platform::AppendRootLog(kRegLog, std::to_string(error));
    SetState(ReceiverState::Error);
    return false;
  }
  m_portOpen.store(true);
  // The read time-outs (100 ms between bytes, 1000 ms in all) are ReadByte's.
  return ApplyPortParameters(baud);
}

bool CGpsReceiver::ApplyPortParameters(std::int32_t baud) {
  if (m_suspended.load() || !m_port) return false;
  // On failure the port is closed and the state set to Error, so ReadLine's closed-port branch
  // reopens it by the 14 s rule.
  auto const result = m_port->ApplyParameters(baud);
  if (result == platform::ByteSource::ParameterResult::Ok) {
    m_appliedSpeed.store(baud);
    return true;
  }
  platform::AppendRootLog(kGpsLog, result == platform::ByteSource::ParameterResult::CannotGet
                                       ? "$ERR: Can not get DCB"
                                       : "$ERR: Can not set DCB");
  ClosePort();
  m_portOpen.store(false);
  SetState(ReceiverState::Error);
  return false;
}

void CGpsReceiver::ThreadMain() {
  // The stop flag is not cleared here: a stop raised before the thread got going must hold.
  m_running.store(false);
  DetectBuiltInReceiver();
  // When reception is disabled nothing opens here; ReaderLoop's outer loop idles until it is
  // enabled.
  if (m_enabled.load()) OpenPort(PortName(), SpeedValue());
  ReaderLoop();
  Exit();
}

void CGpsReceiver::Exit() {
  // m_finished is set under m_exitMutex before the notify, so WaitStopped cannot check the flag
  // and miss the wake-up.
  platform::DefaultBeep();
  m_stop.store(true);
  SetState(ReceiverState::Shutdown);
  m_running.store(false);
  {
    std::lock_guard lock(m_exitMutex);
    m_finished.store(true);
  }
  m_exitCv.notify_all();
}

void CGpsReceiver::Nap(std::chrono::milliseconds duration) {
  constexpr std::chrono::milliseconds kPiece{100};
  // A 500 ms nap is five 100 ms sleeps; a stop ends it within one piece.
  while (duration.count() > 0 && !m_stop.load()) {
    auto const piece = std::min(duration, kPiece);
    platform::Sleep(piece);
    duration -= piece;
  }
}

int CGpsReceiver::ReadByte(char & byte) {
  // The 1000 ms read time-out in 100 ms pieces, so that a stop is seen at once.
  constexpr std::chrono::milliseconds kPiece{100};
  std::byte b{};
  // Ten 100 ms reads make up kReadTimeout. m_port must be non-null; ReadLine only calls this on
  // its open-port branch.
  for (auto waited = std::chrono::milliseconds(0); waited < kReadTimeout && !m_stop.load();
       waited += kPiece) {
    std::int64_t const n = m_port->Read(std::span(&b, 1), kPiece);
    if (n < 0) return -1;
    if (n > 0) {
      byte = static_cast<char>(b);
      return 1;
    }
  }
  return 0;
}

void CGpsReceiver::WatchDataFlow(std::uint32_t now) {
  std::uint32_t const accepted = m_acceptedTick.load();
  // A line accepted within the last 2 s counts as good data and carries its tick into
  // m_lastGoodTick.
  if (Age(now, accepted) <= kValidityMs) {
    m_lastGoodTick.store(accepted);
    return;
  }
  // Stale data is marked invalid and the parser's seen flags are refreshed on every such pass.
  m_dataValid.store(false);
  m_parser.RefreshSeenFlags();
  // Only an open port is recycled: backdating the last attempt of a closed one would put off
  // its reopen by two seconds.
  if (m_port && Age(now, m_lastGoodTick.load()) > kRecycleMs &&
      State() == ReceiverState::Receiving) {
    // Recycle the port: closed now, reopened by the 14 s rule two seconds later.
    ClosePort();
    m_portOpen.store(false);
    // kBackdate is 14000 − 2000 = 12000, so the reopen falls 2 s after the recycle; a tick of
    // 12000 or less stores 0.
    constexpr std::uint32_t kBackdate = kReopenMs - kValidityMs;
    m_lastGoodTick.store(now > kBackdate ? now - kBackdate : 0);
  }
}

void CGpsReceiver::ReadLine(std::string & line) {
  Step(step::kNewLine);
  m_stepTick.store(platform::TickCount());
  line.clear();
  while (!m_stop.load() && m_enabled.load()) {
    char byte = 0;
    bool gotByte = false;
    if (!m_port) {
      std::uint32_t const now = platform::TickCount();
      // A reopen is tried only when not suspended and more than 14 s after the last attempt or
      // good data.
      if (!m_suspended.load() && Age(now, m_lastGoodTick.load()) > kReopenMs) {
        Step(step::kReopening);
        OpenPort(PortName(), SpeedValue());
        Step(step::kReopenReturned);
        // Restamped whatever the open returned, so a failing port is retried every 14 s.
        m_lastGoodTick.store(platform::TickCount());
      }
      // Each closed-port pass sleeps 500 ms, whether or not it tried to open.
      Nap(kClosedPortSleep);
    } else {
      Step(step::kPortOpen);
      SetState(ReceiverState::Receiving);
      if (m_suspended.load()) {
        Nap(kClosedPortSleep);
      } else {
        int const r = ReadByte(byte);
        // After a failure the port is null, so the next pass takes the closed-port branch.
        if (r < 0) {
          ClosePort();
          m_portOpen.store(false);
          m_readErrors.fetch_add(1);
          Step(step::kReadFailed);
        }
        gotByte = r > 0;
      }
      Step(step::kReadDone);
    }
    // While suspended the data flow is not watched, so nothing is invalidated or recycled.
    if (!m_suspended.load()) WatchDataFlow(platform::TickCount());

    Step(step::kByteHandled);
    // A pass without a byte that fits ends the line: a time-out, a closed port or a full
    // 255-character line hands over whatever was gathered.
    bool lineEnded = true;
    if (gotByte && line.size() < kLineCapacity) {
      line += byte;
      lineEnded = byte == '\n';
    }
    m_loopPasses.fetch_add(1);
    Step(step::kPassCounted);

    if (m_port) {
      // exchange takes and clears the request; without an open port it stays pending.
      if (std::int32_t const baud = m_speedRequest.exchange(0); baud != 0) {
        Step(step::kApplyingSpeed);
        Nap(kSpeedSettleSleep);
        ApplyPortParameters(baud);  // a failed request is dropped
        Step(step::kSpeedApplied);
      }
    }
    // A port change is taken whether or not a port is open; OpenPort closes the current one first.
    if (m_portChangeRequest.exchange(false)) {
      Step(step::kReopeningOnRequest);
      OpenPort(PortName(), SpeedValue());
      Step(step::kReopenDone);
    }
    if (lineEnded) return;
  }
}

void CGpsReceiver::HandleLine(std::string_view line) {
  Step(step::kLineComplete);
  // Receivers of this make wait for the answer before they send data.
  if (line.starts_with("ASTRAL") && m_port) {
    static constexpr std::string_view kAnswer = "ASTRAL\r\n\r\n";
    m_port->Write(std::as_bytes(std::span(kAnswer)));
  }
  Step(step::kCheckingChecksum);
  // Lines failing the checksum or the parser are dropped without touching validity or the ticks.
  if (!VerifyChecksum(line)) return;
  Step(step::kParsing);
  if (!m_parser.ParseLine(line)) return;
  Step(step::kAccepted);
  SetState(ReceiverState::Receiving);
  std::uint32_t const now = platform::TickCount();
  // An accepted line marks the data valid and stamps both ticks WatchDataFlow compares with now.
  m_dataValid.store(true);
  m_acceptedTick.store(now);
  m_lastGoodTick.store(now);
}

void CGpsReceiver::ReaderLoop() {
  m_running.store(true);
  m_loopPasses.store(0);
  SetState(ReceiverState::Receiving);
  Step(step::kLoopStart);
  std::string line;
  line.reserve(kLineCapacity);
  while (!m_stop.load()) {
    // The inner loop runs while reception is enabled; switching it off closes the port, sets Idle
    // and invalid data, and the outer loop naps 500 ms before checking again.
    while (m_enabled.load() && !m_stop.load()) {
      ReadLine(line);
      HandleLine(line);
    }
    ClosePort();
    m_portOpen.store(false);
    SetState(ReceiverState::Idle);
    m_dataValid.store(false);
    Nap(kClosedPortSleep);
  }
  // Also reached when stop interrupts an enabled session, so the port never outlives the loop.
  ClosePort();
  m_portOpen.store(false);
}

}  // namespace gps
