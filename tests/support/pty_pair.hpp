#pragma once
// A pseudo-terminal pair standing in for a serial GPS receiver: the test writes the receiver's
// sentences on the master side; the program opens the slave device by its path.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace testing_support {

class PtyPair {
public:
  PtyPair() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) == 0) m_slavePath = name;
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(PtyPair const &) = delete;
  PtyPair & operator=(PtyPair const &) = delete;

  bool Ok() const { return m_master >= 0 && !m_slavePath.empty(); }
  std::string const & SlavePath() const { return m_slavePath; }
  int Master() const { return m_master; }
  // The receiver unplugged: the slave side sees a hang-up.
  void CloseMaster() {
    if (m_master >= 0) ::close(m_master);
    m_master = -1;
  }
  bool Send(std::string const & bytes) {
    return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What the program wrote to the receiver, gathered until `expected` bytes came or `wait` ran out.
  std::string Receive(std::size_t expected, std::chrono::milliseconds wait) {
    std::string got;
    auto const end = std::chrono::steady_clock::now() + wait;
    while (got.size() < expected && std::chrono::steady_clock::now() < end) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
      char buf[256];
      ssize_t const n = ::read(m_master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

private:
  int m_master = -1;
  std::string m_slavePath;
};

}  // namespace testing_support
