/*
 * Sequence numbers pair each posted message with its release. The reader waits until the delivered
 * count reaches its own number, and Deliver or Close lifts every waiter at once.
 */
#include "gps/view_hand_over.hpp"

namespace gps {

void ViewHandOver::SendTimerMessage(unsigned timerId) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  m_pending = true;
  m_timerId = timerId;
  std::uint64_t const mine = ++m_sequence;
  // The lock is dropped around the wake callback so that the callback may take the mutex itself.
  lock.unlock();
  if (m_wake) m_wake();
  lock.lock();
  m_handled.wait(lock, [&] { return m_closed || m_delivered >= mine; });
}

bool ViewHandOver::Deliver(std::function<void(unsigned)> const & handler) {
  std::unique_lock lock(m_mutex);
  if (!m_pending || m_closed) return false;
  unsigned const id = m_timerId;
  lock.unlock();
  // The reader waits meanwhile, so the handler reads a fix that no line changes under it.
  if (handler) handler(id);
  lock.lock();
  m_pending = false;
  // Copying the sequence marks every message posted so far as handled, not just this one.
  m_delivered = m_sequence;
  lock.unlock();
  m_handled.notify_all();
  return true;
}

void ViewHandOver::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_pending = false;
  }
  m_handled.notify_all();
}

bool ViewHandOver::Closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

std::uint64_t ViewHandOver::Delivered() const {
  std::lock_guard lock(m_mutex);
  return m_delivered;
}

}  // namespace gps
