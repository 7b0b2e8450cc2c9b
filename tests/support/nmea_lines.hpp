#pragma once
// Receiver sentences for tests that play the receiver, and a wait for what another thread does.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "gps/nmea_text.hpp"

namespace testing_support {

// "$" + body + "*XX" + CR LF, as a receiver sends it.
inline std::string NmeaLine(std::string const & body) {
  std::string line = "$" + body;
  gps::AppendChecksum(line);
  return line + "\r\n";
}

// A valid RMC at 12:00:`second` with the given position and course (degrees).
inline std::string RmcLine(int second, std::string const & position, double speedKnots = 10.0,
                           double course = 90.0) {
  char fields[64];
  std::snprintf(fields, sizeof fields, "1200%02d,A,%s,%.1f,%.1f,010120,,", second % 60, position.c_str(),
                speedKnots, course);
  return NmeaLine(std::string("GPRMC,") + fields);
}

// Polls `done` every 5 ms until it holds (true) or `limit` has passed (false).
template <class Done> bool WaitFor(Done done, std::chrono::milliseconds limit) {
  auto const end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
