#pragma once
// Modal message boxes. Until a window exists (and in every tool and test) a box is written to
// standard error as "caption: text" and answered with its default button; QK7_MSGBOX_ANSWER
// (yes, no, ok, cancel) overrides the answer.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Style bits and answers keep the device's values: callers pass them through unchanged.
namespace mb {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kYesNoCancel = 0x3;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kIconStop = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kDefaultButton2 = 0x100;
inline constexpr unsigned kDefaultButton3 = 0x200;
inline constexpr unsigned kButtonMask = 0xF;
}  // namespace mb

enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// One shown box; texts are the system's 8-bit (Windows-1250) text.
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  unsigned style = 0;
};

class MessageBoxService {
public:
  virtual ~MessageBoxService() = default;
  virtual int Show(MessageBoxRecord const & box) = 0;
};

// The answer a box gets when nobody can press a button: its default button, or the
// QK7_MSGBOX_ANSWER answer when the box has that button.
int DefaultAnswer(unsigned style);

// Shows a box through the installed service (standard error by default). Thread-safe.
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned style);

// Installs `service` (not owned) for the life of this object.
class ScopedMessageBoxService {
public:
  explicit ScopedMessageBoxService(MessageBoxService & service);
  ~ScopedMessageBoxService();
  ScopedMessageBoxService(ScopedMessageBoxService const &) = delete;
  ScopedMessageBoxService & operator=(ScopedMessageBoxService const &) = delete;

private:
  MessageBoxService * m_previous;
};

// Records every box shown while it lives and answers with `answer` (0: the default button).
class MessageBoxCapture final : public MessageBoxService {
public:
  explicit MessageBoxCapture(int answer = 0) : m_answer(answer), m_scope(*this) {}
  int Show(MessageBoxRecord const & box) override;
  std::vector<MessageBoxRecord> Boxes() const;
  std::size_t Count() const;
  void Clear();

private:
  mutable std::mutex m_mutex;
  std::vector<MessageBoxRecord> m_boxes;
  int m_answer;
  ScopedMessageBoxService m_scope;
};

}  // namespace platform
