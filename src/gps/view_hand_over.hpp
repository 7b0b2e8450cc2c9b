#pragma once
// The synchronous hand-over from the reader thread to the interface thread: after each RMC the
// reader thread posts the timer message and waits until the interface thread has handled it,
// so a redraw on it sees a complete update. Closing (view shutdown) releases a waiting reader
// and refuses later messages, so the reader never waits on a view that is gone.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "gps/track_sink.hpp"

namespace gps {

class ViewHandOver final : public ViewWindow {
public:
  // `wake` is called on the reader thread when a message waits (the view posts itself an event
  // so that its loop calls Deliver soon); it may be empty.
  explicit ViewHandOver(std::function<void()> wake = {}) : m_wake(std::move(wake)) {}

  // Reader thread: posts the message and waits until it was handled or the hand-over closed.
  void SendTimerMessage(unsigned timerId) override;
  // Interface thread: runs `handler` on a waiting message, then releases the reader. False
  // when none was waiting.
  bool Deliver(std::function<void(unsigned timerId)> const & handler);
  // Interface thread, at shutdown: releases a waiting reader; no message is taken after.
  void Close();
  bool Closed() const;
  std::uint64_t Delivered() const;

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_handled;
  std::function<void()> m_wake;
  bool m_pending = false;
  unsigned m_timerId = 0;
  std::uint64_t m_sequence = 0;   // messages posted
  std::uint64_t m_delivered = 0;  // messages handled or released
  bool m_closed = false;
};

}  // namespace gps
