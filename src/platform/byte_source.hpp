#pragma once
// Where GPS bytes come from: a serial device (cable, USB, Bluetooth RFCOMM, a built-in receiver's
// port), a running gpsd asked for its raw NMEA stream, or a log file replayed at the pace of its
// RMC sentences. The reader thread opens a source by its port name, applies the baud rate and
// reads it with a time-out, so a silent receiver costs no busy waiting.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class ByteSource {
public:
  enum class ParameterResult { Ok, CannotGet, CannotSet };

  virtual ~ByteSource() = default;
  // Waits up to `wait` for bytes. Bytes read, 0 when none came in time, -1 when the source
  // failed (device unplugged, connection closed).
  virtual std::int64_t Read(std::span<std::byte> buffer, std::chrono::milliseconds wait) = 0;
  // True when every byte was sent.
  virtual bool Write(std::span<std::byte const> data) = 0;
  // Speed, 8 data bits, no parity, one stop bit, DTR and RTS on, no flow control. Sources
  // without a line (gpsd, files) accept every speed.
  virtual ParameterResult ApplyParameters(std::int32_t baud) = 0;
};

// Serial devices for the port names of the setup page: "COMn:" is the first existing of
// /dev/ttyUSB<n-1>, /dev/ttyACM<n-1>, /dev/ttyS<n-1> (the first of them when none exists),
// "BTC1:" /dev/rfcomm0, "GPS1:" /dev/gps0; any other name is taken as a device path.
std::string SerialDevicePath(std::string_view portName);

// Opens the source a port name stands for: "gpsd://HOST[:PORT]" (default port 2947),
// "file:PATH" (a Linux path), else a serial device, for reading and writing, exclusively, an
// existing device only. On failure nothing is returned and `error` holds errno.
std::unique_ptr<ByteSource> OpenByteSource(std::string_view portName, int & error);

// The serial part on its own, for a device path.
std::unique_ptr<ByteSource> OpenSerialDevice(std::string const & devicePath, int & error);
// "HOST[:PORT]" of a gpsd; connecting waits at most `connectWait`.
std::unique_ptr<ByteSource> OpenGpsd(std::string_view hostPort, int & error,
                                     std::chrono::milliseconds connectWait = std::chrono::seconds(1));
// A receiver log replayed: the lines up to each RMC sentence come at once, then the next RMC
// waits `rmcPeriod` after the previous one; silent at the end.
std::unique_ptr<ByteSource> OpenReplayFile(std::string const & hostPath, int & error,
                                           std::chrono::milliseconds rmcPeriod = std::chrono::seconds(1));

// The baud rates a serial line can be set to; false for others.
bool IsSupportedBaudRate(std::int32_t baud);

}  // namespace platform
