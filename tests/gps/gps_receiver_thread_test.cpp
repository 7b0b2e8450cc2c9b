// The receiver on its own reader thread against real ports: a pseudo-terminal as the serial
// receiver, a loopback gpsd stand-in, GPSD's gpsfake as a real peer, and the hand-over to the
// interface thread. These run under ThreadSanitizer (make tsan).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings_store.hpp"
#include "gps/gps_receiver.hpp"
#include "gps/nmea_text.hpp"
#include "gps/view_hand_over.hpp"
#include "platform/byte_source.hpp"
#include "support/nmea_lines.hpp"
#include "support/pty_pair.hpp"
#include "support/temp_device.hpp"

namespace {

using namespace std::chrono_literals;
using gps::CGpsReceiver;
using gps::ReceiverState;
using testing_support::PtyPair;
using testing_support::WaitFor;
using testing_support::TempDevice;

std::string Rmc(int second, std::string const & lat = "4730.0000") {
  return testing_support::RmcLine(second, lat + ",N,01900.0000,E");
}

speed_t SpeedOf(int fd) {
  termios t{};
  return ::tcgetattr(fd, &t) == 0 ? ::cfgetospeed(&t) : 0;
}

TEST(GpsReceiverThread, PseudoTerminalReceiverSpeedAstralAndStop) {
  TempDevice device;
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // Held open by the test to look at the line settings the receiver applies.
  int const observer = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(observer, 0);
  core::SettingsStore settings;
  settings.SetText("CommPort", pty.SlavePath());
  settings.SetText("CommSpeed", "9600");

  CGpsReceiver rx;
  ASSERT_TRUE(rx.StartThread());
  rx.ReleaseNow();
  ASSERT_TRUE(WaitFor([&] { return rx.Status().appliedSpeed == 9600; }, 5s));
  EXPECT_EQ(SpeedOf(observer), B9600);
  int busy = 0;
  EXPECT_EQ(platform::OpenSerialDevice(pty.SlavePath(), busy), nullptr);  // exclusive
  EXPECT_EQ(busy, EBUSY);

  ASSERT_TRUE(pty.Send("ASTRAL\r\n" + Rmc(1) + Rmc(2, "4731.0000")));
  EXPECT_EQ(pty.Receive(10, 3s), "ASTRAL\r\n\r\n");
  ASSERT_TRUE(WaitFor([&] { return rx.Parser().Fix().position.latitude > 47.51; }, 5s));
  EXPECT_TRUE(rx.DataValid());
  EXPECT_EQ(rx.State(), ReceiverState::Receiving);

  rx.RequestSpeed("19200");
  ASSERT_TRUE(WaitFor([&] { return rx.Status().appliedSpeed == 19200; }, 3s));
  EXPECT_EQ(SpeedOf(observer), B19200);

  // The view sleeps 1000 ms at shutdown before destroying the receiver.
  auto const before = std::chrono::steady_clock::now();
  rx.RequestStop();
  EXPECT_TRUE(rx.WaitStopped(1000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
  EXPECT_EQ(rx.State(), ReceiverState::Shutdown);
  EXPECT_FALSE(rx.Status().portOpen);
  ::close(observer);
}

TEST(GpsReceiverThread, UnpluggedReceiverClosesThePortAndCountsTheReadError) {
  TempDevice device;
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  core::SettingsStore().SetText("CommPort", pty.SlavePath());
  CGpsReceiver rx;
  ASSERT_TRUE(rx.StartThread());
  rx.ReleaseNow();
  ASSERT_TRUE(WaitFor([&] { return rx.Status().portOpen; }, 5s));
  pty.CloseMaster();
  ASSERT_TRUE(WaitFor([&] { return rx.Status().readErrors == 1; }, 3s));
  EXPECT_FALSE(rx.Status().portOpen);
}

// A gpsd stand-in on the loopback interface: takes one client, keeps its request, sends lines.
class LoopbackGpsd {
public:
  LoopbackGpsd() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 1) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      return;
    m_port = ntohs(a.sin_port);
  }
  ~LoopbackGpsd() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  void Serve(std::string lines) {
    m_thread = std::thread([this, lines] {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      int const client = ::accept(m_listen, nullptr, nullptr);
      if (client < 0) return;
      char buf[256];
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 5000) > 0) {
        ssize_t const n = ::recv(client, buf, sizeof buf, 0);
        if (n > 0) {
          std::lock_guard lock(m_mutex);
          m_request.assign(buf, static_cast<std::size_t>(n));
        }
      }
      std::string const hello = "{\"class\":\"VERSION\",\"release\":\"3.22\"}\n";
      ::send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
      ::send(client, lines.data(), lines.size(), MSG_NOSIGNAL);
      for (int i = 0; i < 500 && !m_done.load(); ++i) std::this_thread::sleep_for(10ms);
      ::close(client);
    });
  }
  std::string Request() const {
    std::lock_guard lock(m_mutex);
    return m_request;
  }

private:
  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_done{false};
  mutable std::mutex m_mutex;
  std::string m_request;
};

TEST(GpsReceiverThread, GpsdSourceDeliversTheRawSentences) {
  TempDevice device;
  LoopbackGpsd gpsd;
  ASSERT_GT(gpsd.Port(), 0);
  gpsd.Serve(Rmc(1) + Rmc(2, "4732.0000"));
  core::SettingsStore().SetText("CommPort", "gpsd://127.0.0.1:" + std::to_string(gpsd.Port()));
  CGpsReceiver rx;
  ASSERT_TRUE(rx.StartThread());
  rx.ReleaseNow();
  ASSERT_TRUE(WaitFor([&] { return rx.Parser().Fix().position.latitude > 47.52; }, 5s));
  EXPECT_EQ(gpsd.Request(), "?WATCH={\"enable\":true,\"nmea\":true}\n");
}

// The last RMC time of a receiver log (hhmmss).
std::string LastRmcTime(std::string const & path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (line.starts_with("$GPRMC,")) last = line.substr(7, 6);
  return last;
}

TEST(GpsReceiverThread, FollowsGpsfakeToTheLastFix) {
  auto const dir = testing_support::SharedDir("nmea");
  if (!dir) GTEST_SKIP() << "../shared/nmea is absent";
  if (testing_support::RunCommand("command -v gpsfake >/dev/null") != 0)
    GTEST_SKIP() << "gpsfake (Debian gpsd-tools) is not installed";
  std::string const log = (*dir / "bu353s4.log").string();
  std::string const lastTime = LastRmcTime(log);
  ASSERT_EQ(lastTime.size(), 6u);

  // A free loopback port for the daemon.
  int const probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ::getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
  int const port = ntohs(a.sin_port);
  ::close(probe);

  TempDevice device;
  // gpsfake feeds the log to a gpsd of its own through a pseudo-terminal once a client
  // connects, then ends.
  // It ignores the polite signal, so the time limit ends it for sure, and so does the guard.
  std::string const cmd = "timeout -k 2 60 gpsfake -1 -q -c 0.02 -P " + std::to_string(port) +
                          " '" + log + "' >/dev/null 2>&1 & echo $!";
  std::string pidText;
  ASSERT_EQ(testing_support::RunCommand(cmd, &pidText), 0);
  pid_t const pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
  ASSERT_GT(pid, 0);
  struct StopPeer {
    pid_t pid;
    ~StopPeer() {
      ::kill(pid, SIGTERM);  // the time limit passes it on and kills after 2 s
    }
  } const stopPeer{pid};
  core::SettingsStore().SetText("CommPort", "gpsd://127.0.0.1:" + std::to_string(port));
  // Until gpsd listens the open fails; each try waits 14 s, so wait for the port first.
  ASSERT_TRUE(WaitFor([&] {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    bool const up = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return up;
  }, 20s));
  CGpsReceiver rx;
  ASSERT_TRUE(rx.StartThread());
  rx.ReleaseNow();
  ASSERT_TRUE(WaitFor([&] { return rx.Parser().Fix().timeText.View().substr(0, 6) == lastTime; }, 30s))
      << rx.Parser().Fix().timeText.View();
  EXPECT_EQ(rx.Parser().Fix().status, 'A');
}

TEST(GpsReceiverThread, HandOverWaitsForTheViewAndCloseReleasesIt) {
  gps::ViewHandOver handOver;
  std::atomic<bool> handled{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> sawHandledFirst{false};
  std::thread reader([&] {
    handOver.SendTimerMessage(gps::ViewWindow::kGpsTimerId);
    sawHandledFirst.store(handled.load());
    returned.store(true);
    handOver.SendTimerMessage(gps::ViewWindow::kGpsTimerId);  // nobody delivers this one
  });
  unsigned id = 0;
  ASSERT_TRUE(WaitFor([&] {
    return handOver.Deliver([&](unsigned timerId) {
      std::this_thread::sleep_for(20ms);  // the reader must still be waiting
      EXPECT_FALSE(returned.load());
      id = timerId;
      handled.store(true);
    });
  }, 3s));
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }, 3s));
  EXPECT_TRUE(sawHandledFirst.load());
  EXPECT_EQ(id, 1u);
  std::this_thread::sleep_for(50ms);
  handOver.Close();  // the view shuts down: the second message must not hang the reader
  reader.join();
  EXPECT_FALSE(handOver.Deliver([](unsigned) {}));
}

}  // namespace
