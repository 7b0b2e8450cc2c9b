/*
 * Routes message boxes to a replaceable service, held in a global pointer under one mutex. When no
 * service is installed, a fallback writes the box to standard error and answers it without user
 * input. DefaultAnswer derives that answer from the style's button set and default-button bits.
 * The QK7_MSGBOX_ANSWER environment variable overrides it only when the box has that button.
 * ScopedMessageBoxService saves and restores the previous pointer, so installations nest, and
 * MessageBoxCapture records shown boxes for later inspection.
 */
#include "platform/message_box.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.hpp"

namespace platform {
namespace {

class StderrMessageBoxes final : public MessageBoxService {
public:
  int Show(MessageBoxRecord const & box) override {
    std::string line = ToUtf8(box.caption);
    // Ensures exactly one colon after the caption. For example, "Registry:" is kept as is, while
    // "Error" becomes "Error: text".
    if (line.empty() || line.back() != ':') line += ':';
    line += ' ';
    line += ToUtf8(box.text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return DefaultAnswer(box.style);
  }
};

std::mutex g_mutex;
MessageBoxService * g_service = nullptr;

StderrMessageBoxes & StderrService() {
  static StderrMessageBoxes service;
  return service;
}

// A button set not listed here accepts no override, so such boxes keep their default answer.
bool HasButton(unsigned buttons, int answer) {
  switch (buttons) {
    case mb::kOk: return answer == kIdOk;
    case mb::kOkCancel: return answer == kIdOk || answer == kIdCancel;
    case mb::kYesNoCancel: return answer == kIdYes || answer == kIdNo || answer == kIdCancel;
    case mb::kYesNo: return answer == kIdYes || answer == kIdNo;
    default: return false;
  }
}

int ParseAnswer(char const * text) {
  if (text == nullptr) return 0;
  if (std::strcmp(text, "yes") == 0) return kIdYes;
  if (std::strcmp(text, "no") == 0) return kIdNo;
  if (std::strcmp(text, "ok") == 0) return kIdOk;
  if (std::strcmp(text, "cancel") == 0) return kIdCancel;
  return 0;
}

}  // namespace

int DefaultAnswer(unsigned style) {
  unsigned const buttons = style & mb::kButtonMask;
  int const forced = ParseAnswer(std::getenv("QK7_MSGBOX_ANSWER"));
  if (forced != 0 && HasButton(buttons, forced)) return forced;
  // For example, kYesNoCancel with kDefaultButton2 gives kIdNo and with kDefaultButton3 gives
  // kIdCancel. The third-button bit wins when both are set.
  int const second = (style & mb::kDefaultButton2) != 0;
  int const third = (style & mb::kDefaultButton3) != 0;
  switch (buttons) {
    case mb::kOkCancel: return second ? kIdCancel : kIdOk;
    case mb::kYesNo: return second ? kIdNo : kIdYes;
    case mb::kYesNoCancel: return third ? kIdCancel : second ? kIdNo : kIdYes;
    default: return kIdOk;
  }
}

int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style) {
  // The lock is held across Show, so boxes from different threads are shown one at a time. A scope
  // also cannot remove its service while that service is showing a box.
  std::lock_guard lock(g_mutex);
  MessageBoxService & service = g_service != nullptr ? *g_service : StderrService();
  return service.Show(MessageBoxRecord{std::string(text), std::string(caption), style});
}

ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService & service) {
  std::lock_guard lock(g_mutex);
  // Restoring m_previous in the destructor requires scopes to end in the reverse order of their
  // creation.
  m_previous = g_service;
  g_service = &service;
}

ScopedMessageBoxService::~ScopedMessageBoxService() {
  std::lock_guard lock(g_mutex);
  g_service = m_previous;
}

int MessageBoxCapture::Show(MessageBoxRecord const & box) {
  // Uses its own mutex, so Boxes, Count and Clear may run on another thread while a box is being
  // recorded.
  std::lock_guard lock(m_mutex);
  m_boxes.push_back(box);
  return m_answer != 0 ? m_answer : DefaultAnswer(box.style);
}

std::vector<MessageBoxRecord> MessageBoxCapture::Boxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

std::size_t MessageBoxCapture::Count() const {
  std::lock_guard lock(m_mutex);
  return m_boxes.size();
}

void MessageBoxCapture::Clear() {
  std::lock_guard lock(m_mutex);
  m_boxes.clear();
}

}  // namespace platform
