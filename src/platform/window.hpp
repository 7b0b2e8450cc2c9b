#pragma once
// The navigator's window: one SDL window with a software renderer, a streaming RGB565 texture
// for the screen surface, pen and key input, and Dear ImGui for the menu bar and dialogs.
// Everything runs on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Key codes of the view (virtual-key numbers of the handheld).
namespace vk {
inline constexpr int kSpace = 32;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kAction = 134;    // hardware action key (Return)
inline constexpr int kGpsScreen = 135;  // hardware application key (G)
}  // namespace vk

enum class InputKind { None, PenDown, PenMove, PenUp, DoubleTap, Key, Quit, Resize, Activate, Deactivate };

struct InputEvent {
  InputKind kind = InputKind::None;
  int x = 0;
  int y = 0;
  int key = 0;
  bool overUi = false;  // the menu bar or a dialog has the pointer or the keyboard
};

// Key name of the script and of the keyboard ("left", "space", "f11", ...) to a view key code;
// 0 when unknown. F11 gives kFullScreenKey.
inline constexpr int kFullScreenKey = -11;
int KeyCodeFromName(std::string const & name);

class Window {
 public:
  Window();
  ~Window();
  Window(Window const &) = delete;
  Window & operator=(Window const &) = delete;

  // Opens the window with a client area of width x height (plus the menu bar of `menuHeight`
  // when not full screen). False with `error` set when SDL cannot give one.
  bool Create(std::string const & title, int width, int height, bool fullScreen, std::string & error);
  bool IsOpen() const;

  // Next input event, or false when none is waiting.
  bool Poll(InputEvent & event);

  // Starts a user-interface frame (ImGui); draw menus and dialogs, then Present.
  void BeginFrame();
  // The presented picture (window client area) as 0xRRGGBB pixels.
  struct Capture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    bool ok = false;
  };
  // Copies the RGB565 screen surface to the texture at (0, top), draws the interface over it
  // and shows the result; with `capture`, the picture is read back first.
  void Present(std::uint16_t const * pixels, int width, int height, int top, Capture * capture = nullptr);

  void SetFullScreen(bool on);
  bool FullScreen() const { return m_fullScreen; }
  int MenuHeight() const;
  void ResizeClient(int width, int height);
  // Milliseconds since SDL started.
  static std::uint32_t Ticks();
  static void Delay(std::uint32_t ms);
  static void Beep();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_fullScreen = false;
};

}  // namespace platform
