// qk7 gps: runs the GPS receiver with its reader thread, without the window, and prints its
// status and fix once a second as one JSON object per line. How a user checks a receiver.
#include <csignal>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/text.hpp"
#include "gps/gps_receiver.hpp"
#include "platform/codepage.hpp"
#include "tools/qk7/command.hpp"
#include "tools/qk7/fix_json.hpp"

namespace qk7 {
namespace {

// The signal handler sets this and the print loop polls it; sig_atomic_t is the type a handler may
// write.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
}

int RunGps(Args & args) {
  std::string port, speed, secondsText;
  bool missing = false;
  args.TakeOption("--port", port, missing);
  if (missing) return UsageError("gps", "--port needs a port name");
  missing = false;
  args.TakeOption("--speed", speed, missing);
  if (missing || (!speed.empty() && core::ParseDecimal(speed) <= 0))
    return UsageError("gps", "--speed needs a baud rate");
  missing = false;
  // `limited` is also true when --seconds came without a value, so that case reaches the error
  // below instead of running without end.
  bool const limited = args.TakeOption("--seconds", secondsText, missing) || missing;
  int seconds = 0;
  if (limited) {
    // The whole text must be a positive decimal number; trailing characters and overflow are
    // refused.
    auto const r = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    if (missing || r.ec != std::errc{} || r.ptr != secondsText.data() + secondsText.size() ||
        seconds <= 0)
      return UsageError("gps", "--seconds needs a positive whole number");
  }
  if (!args.OnlyPositional() || !args.Positional().empty()) return UsageError("gps");

  // An interrupt or termination ends the loop, so the receiver thread is still asked to stop
  // before returning.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  gps::CGpsReceiver receiver;
  receiver.UsePort(port, speed);
  receiver.SetEnabled(true);
  if (!receiver.StartThread()) return kExitFailure;
  receiver.ReleaseNow();

  auto const start = std::chrono::steady_clock::now();
  JsonWriter out(stdout);
  FixFields fix(out);
  for (int t = 1; !limited || t <= seconds; ++t) {
    // Deadlines are counted from the start rather than from the last line, so the output does not
    // drift with the time spent printing.
    auto const due = start + std::chrono::seconds(t);
    // Sleeping in 20 ms steps lets an interrupt end the wait within about that time.
    while (!g_interrupted && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_interrupted) break;
    gps::ReceiverStatus const s = receiver.Status();
    out.Raw("{\"t\": ");
    out.Integer(t);
    out.Raw(", \"state\": ");
    out.String(gps::StateName(s.state));
    out.Raw(s.dataValid ? ", \"valid\": true" : ", \"valid\": false");
    out.Raw(", \"step\": ");
    out.Integer(s.stepCode);
    out.Raw(", \"speed\": ");
    out.Integer(s.appliedSpeed);
    out.Raw(", \"port\": ");
    out.String(s.portName);
    out.Raw(", \"fix\": {");
    fix.Write(receiver.Parser().Fix());
    out.Raw("}");
    out.EndLine();
    out.Flush();  // a line a second, as it comes
    std::fflush(stdout);
  }
  // After asking the reader thread to stop, this waits at most three seconds for it.
  receiver.RequestStop();
  receiver.WaitStopped(std::chrono::seconds(3));
  return kExitOk;
}

QK7_COMMAND("gps", "gps [--port PORT] [--speed N] [--seconds S]", RunGps);

}  // namespace
}  // namespace qk7
