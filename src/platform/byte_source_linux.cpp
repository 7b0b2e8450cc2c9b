/*
 * Provides the Linux byte sources: a serial terminal, a gpsd TCP socket and a paced log replay.
 * The first two share poll-based reading and writing over an owned non-blocking descriptor. The
 * replay reads the file through a 4096-byte window and holds back each RMC line until its period
 * has passed. OpenByteSource picks a source by the port name's prefix, and failures come back as
 * an errno value through `error`.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/byte_source.hpp"
#include "platform/file.hpp"

namespace platform {
namespace {

// An owned descriptor.
class Fd {
public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  // Closes on destruction. Because moves are defined, the class cannot be copied, and
  // move-assignment is deleted as well.
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(Fd && other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd & operator=(Fd &&) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd;
};

int WaitMs(std::chrono::milliseconds wait) {
  auto const ms = wait.count();
  // poll takes an int number of milliseconds, so the wait is clamped to 0..60000, and 0 makes poll
  // return at once.
  return ms <= 0 ? 0 : ms > 60000 ? 60000 : static_cast<int>(ms);
}

// Waits for `events` on `fd`: 1 ready, 0 time-out, -1 failure or hang-up.
int PollOne(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  int const r = ::poll(&p, 1, WaitMs(wait));
  // An interrupted wait counts as a time-out, so the caller simply tries again.
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  // Data that arrives together with a hang-up still counts as ready, so the last bytes are read
  // before the failure shows.
  if (p.revents & events) return 1;
  return -1;  // POLLHUP, POLLERR or POLLNVAL without data
}

// Bytes received, 0 when none in time, -1 when the descriptor failed or its peer went away.
std::int64_t ReadFd(int fd, std::span<std::byte> buffer, std::chrono::milliseconds wait,
                    bool socket) {
  // An empty buffer returns 0 without waiting.
  if (buffer.empty()) return 0;
  int const ready = PollOne(fd, POLLIN, wait);
  if (ready <= 0) return ready;
  ssize_t const n = socket ? ::recv(fd, buffer.data(), buffer.size(), 0)
                           : ::read(fd, buffer.data(), buffer.size());
  if (n > 0) return n;
  // The descriptors are non-blocking, so a read that finds nothing after poll counts as no data,
  // not a failure.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;  // end of stream: the other side closed
}

bool WriteFd(int fd, std::span<std::byte const> data, bool socket) {
  // The line's write time-out: 1000 ms plus 10 ms per byte.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000) +
                        std::chrono::milliseconds(10) * data.size();
  while (!data.empty()) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || PollOne(fd, POLLOUT, left) <= 0) return false;
    // MSG_NOSIGNAL makes a closed peer fail with an error instead of raising SIGPIPE.
    ssize_t const n = socket ? ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                             : ::write(fd, data.data(), data.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    // A partial write advances past the bytes that were sent and waits again.
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// These nine speeds are the only ones accepted. Any other speed makes ApplyParameters return
// CannotSet and IsSupportedBaudRate return false.
std::optional<speed_t> BaudConstant(std::int32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return std::nullopt;
  }
}

class SerialSource final : public ByteSource {
public:
  explicit SerialSource(Fd fd) : m_fd(std::move(fd)) {}
  std::int64_t Read(std::span<std::byte> buffer, std::chrono::milliseconds wait) override {
    return ReadFd(m_fd.Get(), buffer, wait, false);
  }
  bool Write(std::span<std::byte const> data) override { return WriteFd(m_fd.Get(), data, false); }
  ParameterResult ApplyParameters(std::int32_t baud) override {
    termios t{};
    // Runs before the speed check, so an unusable descriptor reports CannotGet even for an
    // unsupported speed.
    if (::tcgetattr(m_fd.Get(), &t) != 0) return ParameterResult::CannotGet;
    auto const speed = BaudConstant(baud);
    if (!speed) return ParameterResult::CannotSet;
    ::cfmakeraw(&t);  // no echo, no line editing, no end-of-file or error characters
    // Clears character size, parity, two stop bits, hardware flow control and hang-up on close.
    // Then it sets 8 bits, ignores modem status lines and enables the receiver.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is turned off, so bytes from the receiver that equal XON or XOFF pass
    // through.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR);
    t.c_cc[VMIN] = 0;  // the time-out is the poll's
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, *speed) != 0 || ::cfsetospeed(&t, *speed) != 0 ||
        ::tcsetattr(m_fd.Get(), TCSANOW, &t) != 0)
      return ParameterResult::CannotSet;
    // DTR and RTS on: receivers powered from the lines need them. Lines without modem control
    // (pseudo-terminals, some USB bridges) refuse the request, which is harmless.
    int bits = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(m_fd.Get(), TIOCMBIS, &bits);
    return ParameterResult::Ok;
  }

private:
  Fd m_fd;
};

class GpsdSource final : public ByteSource {
public:
  explicit GpsdSource(Fd fd) : m_fd(std::move(fd)) {}
  std::int64_t Read(std::span<std::byte> buffer, std::chrono::milliseconds wait) override {
    return ReadFd(m_fd.Get(), buffer, wait, true);
  }
  // The socket is gpsd's command channel, not the receiver's line: answers for the receiver are
  // not passed on.
  bool Write(std::span<std::byte const>) override { return true; }
  // The socket has no line speed, so every rate is accepted.
  ParameterResult ApplyParameters(std::int32_t) override { return ParameterResult::Ok; }

private:
  Fd m_fd;
};

bool IsRmcLine(std::string_view text) {
  // "$ttRMC" of any talker
  return text.size() >= 6 && text[0] == '$' && text.substr(3, 3) == "RMC";
}

class ReplaySource final : public ByteSource {
public:
  ReplaySource(File file, std::chrono::milliseconds period)
      : m_file(std::move(file)), m_period(period) {}

  std::int64_t Read(std::span<std::byte> buffer, std::chrono::milliseconds wait) override {
    if (buffer.empty()) return 0;
    Fill();
    // The window is empty only at the end of the file or after a read failure. A failure is then
    // reported as -1 on every call.
    if (m_begin == m_end) {  // the log has ended: a silent receiver
      std::this_thread::sleep_for(wait);
      return m_failed ? -1 : 0;
    }
    // Pacing applies only at the start of a line, so an RMC line split across calls is held back
    // only once.
    if (m_atLineStart && IsRmcLine({m_data.data() + m_begin, m_end - m_begin})) {
      auto const now = std::chrono::steady_clock::now();
      if (m_lastRmc && now < *m_lastRmc + m_period) {
        auto const due = *m_lastRmc + m_period;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, wait));
        // If the RMC line is still not due, nothing is returned, and the reader calls again with
        // the line still waiting.
        if (std::chrono::steady_clock::now() < due) return 0;
      }
      // Schedules from the previous RMC but never from more than one period ago. For example, with
      // a 1 s period, an RMC last sent at 0 and released at 5 s sets the record to max(1, 4) = 4.
      // The next RMC may then go at once and the ones after it each a second apart, rather than as
      // a burst catching up.
      m_lastRmc = m_lastRmc ? std::max(*m_lastRmc + m_period,
                                       std::chrono::steady_clock::now() - m_period)
                            : std::chrono::steady_clock::now();
    }
    std::size_t n = 0;
    // Each call returns at most one line, stopping after its newline, so the next call sees the
    // next line's start and can pace it.
    m_atLineStart = false;
    while (n < buffer.size() && m_begin < m_end) {
      char const c = m_data[m_begin++];
      buffer[n++] = static_cast<std::byte>(c);
      if (c == '\n') {
        m_atLineStart = true;
        break;
      }
    }
    return static_cast<std::int64_t>(n);
  }
  bool Write(std::span<std::byte const>) override { return true; }
  ParameterResult ApplyParameters(std::int32_t) override { return ParameterResult::Ok; }

private:
  // Keeps at least the start of a sentence's address in the buffer, so an RMC line is known
  // before its first byte goes out.
  void Fill() {
    // Fill returns without reading while 8 or more bytes remain or after the end. Otherwise it
    // moves the remainder to the front of the window and reads more.
    if (m_eof || m_end - m_begin >= 8) return;
    std::memmove(m_data.data(), m_data.data() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
    while (!m_eof && m_end < m_data.size()) {
      std::int64_t const n = m_file.Read(m_data.data() + m_end, m_data.size() - m_end);
      // A failed read also ends the file, so Read reports -1 once the window drains.
      if (n < 0) m_failed = true;
      if (n <= 0) {
        m_eof = true;
        break;
      }
      m_end += static_cast<std::size_t>(n);
      if (m_end - m_begin >= 8) break;
    }
  }

  File m_file;
  std::chrono::milliseconds m_period;
  std::array<char, 4096> m_data{};
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  bool m_failed = false;
  bool m_atLineStart = true;
  std::optional<std::chrono::steady_clock::time_point> m_lastRmc;
};

bool Exists(std::string const & path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Setting bit 0x20 folds ASCII capital letters onto lower case.
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

bool IsSupportedBaudRate(std::int32_t baud) {
  return BaudConstant(baud).has_value();
}

std::string SerialDevicePath(std::string_view portName) {
  if (EqualsIgnoringCase(portName, "BTC1:")) return "/dev/rfcomm0";
  if (EqualsIgnoringCase(portName, "GPS1:")) return "/dev/gps0";
  // Sizes 5 to 7 allow one to three digits between "COM" and the colon.
  if (portName.size() >= 5 && portName.size() <= 7 && EqualsIgnoringCase(portName.substr(0, 3), "COM") &&
      portName.back() == ':') {
    std::string_view const digits = portName.substr(3, portName.size() - 4);
    unsigned n = 0;
    bool ok = !digits.empty();
    for (char const c : digits) {
      ok = ok && c >= '0' && c <= '9';
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // For example, "COM3:" gives index 2 and the first existing of /dev/ttyUSB2, /dev/ttyACM2 and
    // /dev/ttyS2. "COM0:" fails this test and is returned unchanged as a path.
    if (ok && n >= 1) {
      std::string const index = std::to_string(n - 1);
      for (char const * base : {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"})
        if (Exists(base + index)) return base + index;
      return "/dev/ttyUSB" + index;
    }
  }
  return std::string(portName);
}

std::unique_ptr<ByteSource> OpenSerialDevice(std::string const & devicePath, int & error) {
  error = 0;
  // Existing devices only (no O_CREAT); non-blocking so that a modem line without carrier does
  // not hold the open.
  Fd fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    error = errno;
    return nullptr;
  }
  // Rejects anything that opens but is not a terminal, such as a regular file.
  if (!::isatty(fd.Get())) {
    error = ENOTTY;
    return nullptr;
  }
  // Exclusive: no second process of ours (flock) and no other opener (TIOCEXCL).
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd.Get(), TIOCEXCL) != 0) {
    // A lock already held by another process fails with EWOULDBLOCK, which is reported as EBUSY.
    // On every early return the Fd closes the descriptor.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
    return nullptr;
  }
  return std::make_unique<SerialSource>(std::move(fd));
}

std::unique_ptr<ByteSource> OpenGpsd(std::string_view hostPort, int & error,
                                     std::chrono::milliseconds connectWait) {
  // EINVAL stands for any address that fails to parse.
  error = EINVAL;
  std::string host;
  std::string port = "2947";
  // For example, "[::1]:2948" gives host "::1" and port "2948".
  if (!hostPort.empty() && hostPort.front() == '[') {  // [IPv6]:port
    auto const close = hostPort.find(']');
    if (close == std::string_view::npos) return nullptr;
    host = std::string(hostPort.substr(1, close - 1));
    auto const rest = hostPort.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return nullptr;
      port = std::string(rest.substr(1));
    }
  } else {
    // Splits at the last colon; with no colon at all, the whole text is the host and the port
    // stays at 2947.
    auto const colon = hostPort.rfind(':');
    host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) port = std::string(hostPort.substr(colon + 1));
  }
  // Digits only, at most five of them, in 1..65535. The digit check runs first, so stoi always
  // gets a valid number.
  if (host.empty() || host.size() > 255 || port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoi(port) < 1 || std::stoi(port) > 65535)
    return nullptr;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo * found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    error = EHOSTUNREACH;
    return nullptr;
  }
  // The address list is freed on every return from here on.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  error = ECONNREFUSED;
  // Tries each address in turn, and `error` keeps the last failure.
  for (addrinfo const * a = found; a != nullptr; a = a->ai_next) {
    Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.Get() < 0) {
      error = errno;
      continue;
    }
    if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) != 0) {
      // A non-blocking connect reports EINPROGRESS. Being able to write within connectWait means
      // it finished, and SO_ERROR then tells whether it succeeded.
      if (errno != EINPROGRESS || PollOne(fd.Get(), POLLOUT, connectWait) <= 0) {
        error = errno == EINPROGRESS ? ETIMEDOUT : errno;
        continue;
      }
      int soError = 0;
      socklen_t len = sizeof soError;
      if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        error = soError != 0 ? soError : errno;
        continue;
      }
    }
    // The receiver's sentences as they come (gpsd relays an NMEA receiver's own sentences in
    // this mode), not gpsd's reports. gpsd's JSON replies fail the checksum and are dropped.
    static constexpr std::string_view kWatch = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    if (!WriteFd(fd.Get(), std::as_bytes(std::span(kWatch)), true)) {
      error = EPIPE;
      continue;
    }
    // Only a connected socket that accepted the watch request clears the error.
    error = 0;
    return std::make_unique<GpsdSource>(std::move(fd));
  }
  return nullptr;
}

std::unique_ptr<ByteSource> OpenReplayFile(std::string const & hostPath, int & error,
                                           std::chrono::milliseconds rmcPeriod) {
  File file = File::OpenHostPath(hostPath, OpenMode::Read, &error);
  if (!file.IsOpen()) return nullptr;
  error = 0;
  return std::make_unique<ReplaySource>(std::move(file), rmcPeriod);
}

std::unique_ptr<ByteSource> OpenByteSource(std::string_view portName, int & error) {
  // The prefixes are case-sensitive and are checked before the serial name mapping. Both the gpsd
  // wait and the replay period use their defaults.
  if (portName.starts_with("gpsd://")) return OpenGpsd(portName.substr(7), error);
  if (portName.starts_with("file:")) return OpenReplayFile(std::string(portName.substr(5)), error);
  return OpenSerialDevice(SerialDevicePath(portName), error);
}

}  // namespace platform
